// Frames of inter-frame video read at any position, through a stateful
// decompressor the test installs in its own process: a delta frame decodes
// right only straight after the frame before it, as with real codecs. The
// decompressor logs the frames it is sent, so the tests show which frames
// the library decodes for each read, with and without the plug-in's
// key-frame entry.

#include "kestrom/aviutl/plugins/input_plugin.hpp"

#include <windows.h>
#include <vfw.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "avi_format/avi_builder.hpp"
#include "support/beside_exe.hpp"
#include "support/media_formats.hpp"
#include "support/output_caller.hpp"
#include "support/test_decompressor.hpp"
#include "support/test_input_dll.hpp"
#include "support/test_hosting.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using namespace kestrom::aviutl::plugins::testing;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using Bytes = std::vector<std::uint8_t>;

constexpr DWORD kHandler = mmioFOURCC('K', 'S', 'T', 'A');
constexpr std::int32_t kWidth = 4, kHeight = 4;
constexpr std::int32_t kFrames = 100;
constexpr std::int32_t kKeyInterval = 10;
// What a picture shows when its frame was decoded without the frames it
// builds on.
constexpr std::uint32_t kBroken = 0xBAD0BAD0;

// A coded frame: its number, whether it is a key frame, whether the
// decompressor fails on it, and the picture a delta frame builds on.
struct CodedFrame {
    std::int32_t number;
    std::uint8_t key;
    std::uint8_t fails;
    std::uint8_t padding[2];
    std::int32_t previous;
};

struct StatefulDecoder {
    std::int32_t state = -1;  // the frame the next delta frame builds on; -1 none
    std::vector<std::int32_t> decoded;
    std::vector<void*> outputs;
    std::vector<DWORD> flags;
} decoder;

// Every pixel of the picture: the frame number, or kBroken.
void Paint(void* bits, std::uint32_t value) {
    auto* p = static_cast<std::uint32_t*>(bits);
    for (int i = 0; i < kWidth * kHeight; ++i) p[i] = value;
}

LRESULT CALLBACK StatefulDriverProc(DWORD_PTR id, HDRVR, UINT message, LPARAM lParam1, LPARAM lParam2) {
    switch (message) {
        case ICM_DECOMPRESS_QUERY: {
            const auto* in = reinterpret_cast<BITMAPINFOHEADER*>(lParam1);
            const auto* out = reinterpret_cast<BITMAPINFOHEADER*>(lParam2);
            if (in == nullptr || in->biCompression != kHandler) return ICERR_BADFORMAT;
            return out == nullptr || (out->biBitCount == 32 && out->biHeight < 0) ? ICERR_OK : ICERR_BADFORMAT;
        }
        case ICM_DECOMPRESS_BEGIN: decoder.state = -1; return ICERR_OK;
        case ICM_DECOMPRESS_END: return ICERR_OK;
        case ICM_DECOMPRESS: {
            const auto* d = reinterpret_cast<ICDECOMPRESS*>(lParam1);
            CodedFrame coded;
            std::memcpy(&coded, d->lpInput, sizeof coded);
            decoder.decoded.push_back(coded.number);
            decoder.outputs.push_back(d->lpOutput);
            decoder.flags.push_back(d->dwFlags);
            if (coded.fails) {
                Paint(d->lpOutput, 0xEEEEEEEE);  // scribbles, then reports the failure
                decoder.state = -1;
                return ICERR_ERROR;
            }
            // A delta frame changes the picture it builds on: given twice, or
            // after any other picture, it spoils the picture.
            const bool follows = coded.key || (decoder.state >= 0 && decoder.state == coded.previous);
            decoder.state = follows ? coded.number : -1;
            Paint(d->lpOutput, follows ? static_cast<std::uint32_t>(coded.number) : kBroken);
            return ICERR_OK;
        }
        default: return AnswerDriverMessage(kHandler, id, message, lParam1, lParam2);
    }
}

class DecodedRandomAccess : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool installed = false;
        if (installed) return;
        installed = true;
        ASSERT_TRUE(InstallDecompressor(kHandler, &StatefulDriverProc));
    }

    void SetUp() override {
        // A host process decodes with the decompressors of the system alone.
        KESTROM_SKIP_WHEN_HOSTED("the test's decompressor is installed in its own process");
        decoder = {};
        for (std::int32_t n = 0; n < kFrames; ++n) {
            CodedFrame coded{n, static_cast<std::uint8_t>(n % kKeyInterval == 0), 0, {}, n - 1};
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&coded);
            stream.insert(stream.end(), bytes, bytes + sizeof coded);
        }
    }

    // imageSize: the format's biSizeImage, which readers of stored chunks
    // keep as the size of the frame they delivered last.
    std::unique_ptr<InputPlugin> Open(bool keyFrameEntry, DWORD imageSize = 0) {
        BITMAPINFOHEADER header = MakeBitmapHeader(kWidth, kHeight, 32, kHandler);
        header.biSizeImage = imageSize;
        DeclareVideo(dll.Control(), header, {}, stream, static_cast<std::int32_t>(sizeof(CodedFrame)));
        dll.Control().hasKeyFrameFunc = keyFrameEntry;
        dll.Control().keyFrameInterval = kKeyInterval;
        auto plugin = std::make_unique<InputPlugin>(dll.Path().c_str(), TestHosting());
        EXPECT_TRUE(plugin->OpenMediaFile(L"inter.tst"));
        return plugin;
    }

    CodedFrame& Coded(std::int32_t n) { return reinterpret_cast<CodedFrame*>(stream.data())[n]; }

    Bytes stream;
    TestInputDll dll;
};

struct Step {
    std::int32_t frame;
    std::vector<std::int32_t> decoded;  // the frames the decompressor is sent, in order
};

// Reads the steps in turn; every picture must show its own frame, and
// nothing the library decodes goes into the caller's buffer.
void ReadInTurn(InputPlugin& plugin, TestInputDll& dll, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << "frame " << step.frame);
        decoder.decoded.clear();
        decoder.outputs.clear();
        dll.ClearLog();
        auto frame = plugin.ReadMediaFileImage(step.frame);
        ASSERT_NE(frame, nullptr);
        EXPECT_THAT(decoder.decoded, ElementsAreArray(step.decoded));
        std::uint32_t pixel;
        for (int i = 0; i < kWidth * kHeight; ++i) {
            std::memcpy(&pixel, frame->data() + 4 * i, 4);
            ASSERT_EQ(pixel, static_cast<std::uint32_t>(step.frame));
        }
        for (void* output : decoder.outputs) EXPECT_NE(output, frame->data());
        // The plug-in delivers exactly the frames decoded; the same frame
        // again calls neither.
        EXPECT_EQ(dll.Count("video " + std::to_string(step.frame)), step.decoded.empty() ? 0 : 1);
    }
}

std::vector<std::int32_t> Range(std::int32_t first, std::int32_t last) {
    std::vector<std::int32_t> frames;
    for (std::int32_t n = first; n <= last; ++n) frames.push_back(n);
    return frames;
}

TEST_F(DecodedRandomAccess, WithoutTheKeyFrameEntryFrameZeroOrTheLastDecodedFrameIsTheStart) {
    auto plugin = Open(false);
    ReadInTurn(*plugin, dll,
        {{5, Range(0, 5)},
         {6, {6}},
         {6, {}},
         {3, Range(0, 3)},
         {12, Range(4, 12)},
         {30, Range(13, 30)},
         {0, {0}},
         {0, {}},
         {1, {1}}});
    EXPECT_EQ(dll.Count("keyframe 5"), 0);
}

TEST_F(DecodedRandomAccess, WithTheKeyFrameEntryTheNearestKeyFrameIsTheStart) {
    auto plugin = Open(true);
    ReadInTurn(*plugin, dll,
        {{5, Range(0, 5)},
         {6, {6}},
         {6, {}},
         {3, Range(0, 3)},
         {25, Range(20, 25)},
         // The key frame 20 lies before the last decoded frame: go on from there.
         {27, {26, 27}},
         {23, Range(20, 23)},
         {40, {40}},
         {0, {0}},
         {31, {30, 31}},
         {99, Range(90, 99)}});
}

TEST_F(DecodedRandomAccess, TheNextFrameAsksNoKeyFrameAndEveryFrameIsDecodedInFull) {
    auto plugin = Open(true);
    for (std::int32_t n = 0; n < 15; ++n) ASSERT_NE(plugin->ReadMediaFileImage(n), nullptr);
    EXPECT_EQ(decoder.decoded, Range(0, 14));
    for (DWORD flags : decoder.flags) EXPECT_EQ(flags, 0u);
    int keyFrameCalls = 0;
    for (const auto& line : dll.Log()) keyFrameCalls += line.rfind("keyframe", 0) == 0;
    EXPECT_EQ(keyFrameCalls, 0);
}

TEST_F(DecodedRandomAccess, AFailedDecodeLeavesTheCallersFrameAsItWas) {
    Coded(7).fails = 1;
    auto plugin = Open(false);
    auto held = plugin->ReadMediaFileImage(6);
    ASSERT_NE(held, nullptr);
    const Bytes before = *held;
    EXPECT_EQ(plugin->ReadMediaFileImage(7), nullptr);
    EXPECT_EQ(*held, before);
    // A delivery that fails before the target keeps what was decoded; the
    // decompressor's state after its own failure is unknown, so the next
    // read starts again from a key frame.
    decoder.decoded.clear();
    EXPECT_EQ(plugin->ReadMediaFileImage(9), nullptr);
    EXPECT_THAT(decoder.decoded, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7));
    EXPECT_EQ(*held, before);
    Coded(7).fails = 0;
    ReadInTurn(*plugin, dll, {{6, Range(0, 6)}, {8, {7, 8}}});
    EXPECT_EQ(held, plugin->ReadMediaFileImage(8));  // still the one buffer, written in place
}

TEST_F(DecodedRandomAccess, ARefusedDeliveryKeepsTheLastDecodedFrame) {
    auto plugin = Open(false);
    ASSERT_NE(plugin->ReadMediaFileImage(2), nullptr);
    dll.Control().readVideoResult = 0;
    decoder.decoded.clear();
    EXPECT_EQ(plugin->ReadMediaFileImage(4), nullptr);
    EXPECT_TRUE(decoder.decoded.empty());
    dll.Control().readVideoResult = 1;
    ReadInTurn(*plugin, dll, {{2, {}}, {3, {3}}});
}

// Empty ("drop") chunks, which readers hand over as the chunk before them
// again: after the delta frame 4 (twice) and after the key frame 10. The
// frames after them build on the repeated picture.
std::int32_t PictureWithDrops(std::int32_t n) { return n == 5 || n == 6 ? 4 : n == 11 ? 10 : n; }

void MakeDrops(const std::function<CodedFrame&(std::int32_t)>& coded) {
    coded(5) = coded(4);
    coded(6) = coded(4);
    coded(7).previous = 4;
    coded(11) = coded(10);
    coded(12).previous = 10;
}

struct DropRead {
    std::int32_t frame;
    std::vector<std::int32_t> decoded;  // the coded frames the decompressor is sent, in order
};

void ReadWithDrops(InputPlugin& plugin, const std::vector<DropRead>& reads) {
    for (const DropRead& read : reads) {
        SCOPED_TRACE(::testing::Message() << "frame " << read.frame);
        decoder.decoded.clear();
        auto frame = plugin.ReadMediaFileImage(read.frame);
        ASSERT_NE(frame, nullptr);
        EXPECT_THAT(decoder.decoded, ElementsAreArray(read.decoded));
        std::uint32_t pixel;
        std::memcpy(&pixel, frame->data(), 4);
        EXPECT_EQ(pixel, static_cast<std::uint32_t>(PictureWithDrops(read.frame)));
    }
}

// Frames 0 to 13 in order: the repeated chunks are not decoded.
std::vector<DropRead> InOrderWithDrops() {
    std::vector<DropRead> reads;
    for (std::int32_t n = 0; n < 14; ++n) {
        reads.push_back({n, PictureWithDrops(n) != n ? std::vector<std::int32_t>{} : std::vector{n}});
    }
    return reads;
}

TEST_F(DecodedRandomAccess, AChunkRepeatedForADropFrameShowsItsPictureAgainWithoutADecode) {
    MakeDrops([this](std::int32_t n) -> CodedFrame& { return Coded(n); });
    for (bool keyFrameEntry : {false, true}) {
        SCOPED_TRACE(keyFrameEntry ? "with the key-frame entry" : "without the key-frame entry");
        decoder = {};
        auto plugin = Open(keyFrameEntry, sizeof(CodedFrame));
        ReadWithDrops(*plugin, InOrderWithDrops());
        ReadWithDrops(*plugin, {{6, {0, 1, 2, 3, 4}}, {7, {7}}, {5, {0, 1, 2, 3, 4}}, {8, {7, 8}}});
        if (keyFrameEntry) ReadWithDrops(*plugin, {{11, {10}}, {12, {12}}, {6, {0, 1, 2, 3, 4}}});
    }
    // A reader that leaves biSizeImage 0 gives no length to compare, and
    // input past a quarter of a raw frame's room (4 x 4 pixels of 6 bytes)
    // is not kept: every frame is decoded, as before.
    for (DWORD imageSize : {DWORD{0}, DWORD{kWidth * kHeight * 6 / 4 + 1}}) {
        SCOPED_TRACE(::testing::Message() << "biSizeImage " << imageSize);
        decoder = {};
        auto plugin = Open(false, imageSize);
        for (std::int32_t n = 0; n < 7; ++n) ASSERT_NE(plugin->ReadMediaFileImage(n), nullptr);
        EXPECT_THAT(decoder.decoded, ElementsAre(0, 1, 2, 3, 4, 4, 4));
    }
}

// The same through the AVI input plug-in, on a file with empty chunks where
// the drops are: it hands each over as the chunk before it, with that
// chunk's size as biSizeImage, and names key frames from idx1 (a drop frame
// after a key frame is one).
TEST_F(DecodedRandomAccess, TheAviInputPluginsDropChunksShowThePictureBeforeThem) {
    std::vector<CodedFrame> frames(20);
    for (std::int32_t n = 0; n < 20; ++n) frames[n] = Coded(n);
    MakeDrops([&frames](std::int32_t n) -> CodedFrame& { return frames[n]; });
    avi_test::AviBuilder builder;
    builder.streams = {{"vids", 1, 10, 0, avi_test::BitmapInfoHeader(kWidth, kHeight, 32, kHandler)}};
    for (std::int32_t n = 0; n < 20; ++n) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&frames[n]);
        builder.chunks.push_back(
            {0, "dc", PictureWithDrops(n) != n ? Bytes{} : Bytes(bytes, bytes + sizeof(CodedFrame))});
    }
    avi_test::BuiltLayout layout;
    Bytes file = builder.Build(&layout);
    for (std::int32_t n = 0; n < 20; ++n) {
        if (n % kKeyInterval != 0) avi_test::SetU32(file, layout.idx1DataAt + 16 * n + 4, 0);  // a delta frame
    }
    TempFolder folder;
    const std::wstring path = folder.Path() + L"\\drops.avi";
    {
        std::ofstream out(std::filesystem::path(path), std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    decoder = {};
    InputPlugin plugin(BesideExe(L"avi_input.aui").c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(path.c_str()));
    ASSERT_EQ(plugin.MediaFileInfo()->InputImageFrameCount(), 20);
    ReadWithDrops(plugin, InOrderWithDrops());
    ReadWithDrops(plugin, {{6, {0, 1, 2, 3, 4}}, {7, {7}}, {11, {10}}, {12, {12}}, {5, {0, 1, 2, 3, 4}}, {8, {7, 8}}});
    ASSERT_TRUE(plugin.CloseMediaFile());
}

TEST_F(DecodedRandomAccess, AFrameBeyondTheFrameCountIsDecodedAlone) {
    for (bool keyFrameEntry : {false, true}) {
        auto plugin = Open(keyFrameEntry);
        ASSERT_NE(plugin->ReadMediaFileImage(3), nullptr);
        decoder.decoded.clear();
        dll.ClearLog();
        // The test plug-in serves frame 150 as its stored frame 50.
        EXPECT_NE(plugin->ReadMediaFileImage(kFrames + 50), nullptr);
        EXPECT_THAT(decoder.decoded, ElementsAre(50));
        EXPECT_THAT(dll.Log(), ElementsAre("video 150"));
    }
}

TEST_F(DecodedRandomAccess, ReopeningForgetsTheLastDecodedFrame) {
    auto plugin = Open(false);
    ASSERT_NE(plugin->ReadMediaFileImage(4), nullptr);
    ASSERT_TRUE(plugin->OpenMediaFile(L"again.tst"));
    ReadInTurn(*plugin, dll, {{4, Range(0, 4)}});
}

}  // namespace
