// Frames in formats a system video decompressor decodes, with decompressors
// the test installs in its own process. Each "compressed" frame is the
// picture as top-down BGRA rows; the decompressors write it in whatever row
// order the output format asks for.

#include "kestrom/aviutl/plugins/input_plugin.hpp"

#include <windows.h>
#include <vfw.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "support/media_formats.hpp"
#include "support/test_input_dll.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using namespace kestrom::aviutl::plugins::testing;

using Bytes = std::vector<std::uint8_t>;

constexpr DWORD Fourcc(const char (&s)[5]) {
    return DWORD(std::uint8_t(s[0])) | DWORD(std::uint8_t(s[1])) << 8 | DWORD(std::uint8_t(s[2])) << 16 |
           DWORD(std::uint8_t(s[3])) << 24;
}

enum class Accepts { TopDown, BottomUpOnly, Nothing };

struct DecoderBehaviour {
    DWORD handler;
    Accepts accepts;
    bool needsBegin;    // answers ICDecompress with an error until begun
    bool alwaysFails;   // ICDecompress always fails
};

struct DecoderLog {
    int begins = 0, ends = 0, decompresses = 0, hurryUps = 0;
    LONG lastOutputHeight = 0;
};

DecoderLog decoderLog;

template <DWORD Handler>
DecoderBehaviour& BehaviourOf() {
    static DecoderBehaviour behaviour{};
    return behaviour;
}

bool AcceptsOutput(const DecoderBehaviour& b, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
    if (in == nullptr || b.accepts == Accepts::Nothing) return false;
    // Like a real decoder, each accepts only its own format; the top-down
    // one also takes frames whose handler comes from the plug-in record.
    const bool ownFormat = in->biCompression == b.handler || (b.accepts == Accepts::TopDown && in->biCompression == BI_RGB);
    if (!ownFormat) return false;
    if (out == nullptr) return true;
    if (out->biBitCount != 32) return false;
    return b.accepts == Accepts::TopDown ? true : out->biHeight > 0;
}

template <DWORD Handler>
LRESULT CALLBACK DriverProc(DWORD_PTR id, HDRVR, UINT message, LPARAM lParam1, LPARAM lParam2) {
    static bool begun = false;
    DecoderBehaviour& b = BehaviourOf<Handler>();
    switch (message) {
        case DRV_LOAD:
        case DRV_ENABLE:
        case DRV_DISABLE:
        case DRV_FREE:
        case DRV_CLOSE: return 1;
        case DRV_OPEN: {
            auto* open = reinterpret_cast<ICOPEN*>(lParam2);
            if (open != nullptr && open->fccType != ICTYPE_VIDEO) return 0;
            if (open != nullptr) open->dwError = ICERR_OK;
            return 1;
        }
        case ICM_DECOMPRESS_QUERY:
            return AcceptsOutput(b, reinterpret_cast<BITMAPINFO*>(lParam1) ? &reinterpret_cast<BITMAPINFO*>(lParam1)->bmiHeader : nullptr,
                                 reinterpret_cast<BITMAPINFO*>(lParam2) ? &reinterpret_cast<BITMAPINFO*>(lParam2)->bmiHeader : nullptr)
                       ? ICERR_OK
                       : ICERR_BADFORMAT;
        case ICM_DECOMPRESS_BEGIN:
            ++decoderLog.begins;
            begun = true;
            return ICERR_OK;
        case ICM_DECOMPRESS_END:
            ++decoderLog.ends;
            begun = false;
            return ICERR_OK;
        case ICM_DECOMPRESS: {
            ++decoderLog.decompresses;
            auto* d = reinterpret_cast<ICDECOMPRESS*>(lParam1);
            if (d->dwFlags & ICDECOMPRESS_HURRYUP) ++decoderLog.hurryUps;
            if (b.alwaysFails || (b.needsBegin && !begun)) return ICERR_ERROR;
            const LONG width = d->lpbiOutput->biWidth;
            const LONG height = d->lpbiOutput->biHeight < 0 ? -d->lpbiOutput->biHeight : d->lpbiOutput->biHeight;
            decoderLog.lastOutputHeight = d->lpbiOutput->biHeight;
            const auto* src = static_cast<const std::uint8_t*>(d->lpInput);
            auto* dst = static_cast<std::uint8_t*>(d->lpOutput);
            const LONG row = width * 4;
            for (LONG r = 0; r < height; ++r) {
                const LONG target = d->lpbiOutput->biHeight < 0 ? r : height - 1 - r;
                std::memcpy(dst + target * row, src + r * row, row);
            }
            return ICERR_OK;
        }
        default: return id == 0 ? DefDriverProc(id, nullptr, message, lParam1, lParam2) : ICERR_UNSUPPORTED;
    }
}

template <DWORD Handler>
void Install(Accepts accepts, bool needsBegin, bool alwaysFails) {
    BehaviourOf<Handler>() = {Handler, accepts, needsBegin, alwaysFails};
    ASSERT_TRUE(ICInstall(ICTYPE_VIDEO, Handler, reinterpret_cast<LPARAM>(&DriverProc<Handler>), nullptr,
                          ICINSTALL_FUNCTION));
}

constexpr DWORD kTopDown = Fourcc("KTDN");
constexpr DWORD kBottomUp = Fourcc("KBUP");
constexpr DWORD kNothing = Fourcc("KNON");
constexpr DWORD kNeedsBegin = Fourcc("KBEG");
constexpr DWORD kFails = Fourcc("KFAL");

class DecompressedFrame : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool installed = false;
        if (installed) return;
        installed = true;
        Install<kTopDown>(Accepts::TopDown, false, false);
        Install<kBottomUp>(Accepts::BottomUpOnly, false, false);
        Install<kNothing>(Accepts::Nothing, false, false);
        Install<kNeedsBegin>(Accepts::TopDown, true, false);
        Install<kFails>(Accepts::TopDown, false, true);
    }
    void SetUp() override { decoderLog = {}; }

    // A W x H picture whose every byte tells its row and position.
    std::unique_ptr<InputPlugin> Open(DWORD handler, std::int32_t width, std::int32_t height, bool viaCompression) {
        picture.resize(static_cast<std::size_t>(width) * height * 4);
        std::iota(picture.begin(), picture.end(), std::uint8_t{1});
        auto header = MakeBitmapHeader(width, height, 32, viaCompression ? handler : BI_RGB);
        header.biSizeImage = static_cast<DWORD>(picture.size());
        DeclareVideo(dll.Control(), header, {}, picture, static_cast<std::int32_t>(picture.size()));
        dll.Control().codecHandler = viaCompression ? 0 : handler;
        auto plugin = std::make_unique<InputPlugin>(dll.Path().c_str());
        opened = plugin->OpenMediaFile(L"coded.tst");
        return plugin;
    }

    Bytes picture;
    bool opened = false;
    TestInputDll dll;
};

TEST_F(DecompressedFrame, TopDownOutputNeedsNoRowSwap) {
    auto plugin = Open(kTopDown, 3, 3, true);
    ASSERT_TRUE(opened);
    auto frame = plugin->ReadMediaFileImage(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(*frame, picture);
    EXPECT_EQ(decoderLog.lastOutputHeight, -3);
    EXPECT_EQ(decoderLog.hurryUps, 0);
}

class DecompressedBottomUp : public DecompressedFrame, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(DecompressedBottomUp, RowsAreTurnedTopDown) {
    auto plugin = Open(kBottomUp, 2, GetParam(), true);
    ASSERT_TRUE(opened);
    auto frame = plugin->ReadMediaFileImage(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(*frame, picture);
    EXPECT_EQ(decoderLog.lastOutputHeight, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Heights, DecompressedBottomUp, ::testing::Values(1, 2, 3, 4));

TEST_F(DecompressedFrame, HandlerMayComeFromThePluginRecord) {
    auto plugin = Open(kTopDown, 2, 2, false);
    ASSERT_TRUE(opened);
    auto frame = plugin->ReadMediaFileImage(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(*frame, picture);
}

TEST_F(DecompressedFrame, NoDecompressorMeansTheFileDoesNotOpen) {
    auto plugin = Open(kNothing, 2, 2, true);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(plugin->IsMediaFileOpened());
    auto unknown = Open(Fourcc("ZZZZ"), 2, 2, true);
    EXPECT_FALSE(opened);
}

TEST_F(DecompressedFrame, DecompressorIsBegunBeforeDecodingAndEndedAtClose) {
    auto plugin = Open(kNeedsBegin, 2, 2, true);
    ASSERT_TRUE(opened);
    EXPECT_EQ(decoderLog.begins, 1);
    auto frame = plugin->ReadMediaFileImage(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(*frame, picture);
    ASSERT_TRUE(plugin->CloseMediaFile());
    EXPECT_EQ(decoderLog.ends, 1);
}

TEST_F(DecompressedFrame, DecoderFailureIsAFailedRead) {
    auto plugin = Open(kFails, 2, 2, true);
    ASSERT_TRUE(opened);
    EXPECT_EQ(plugin->ReadMediaFileImage(0), nullptr);
    EXPECT_EQ(decoderLog.decompresses, 1);
}

}  // namespace
