// Input plug-ins that describe impossible or hostile media: image sizes of 0,
// negative, -2147483648 or past the 32-bit buffer arithmetic, audio formats
// without a rate, a block size or a converter, reads that report success
// without writing, descriptions that change from file to file or while a
// file is open, garbage where the library must not look, texts that end
// right before an inaccessible page. Each is refused cleanly (false, null or
// the documented error) or read within bounds, the plug-in is closed, exited
// and unloaded, and nothing is left behind over hundreds of repetitions.

#include "kestrom/aviutl/plugins/input_plugin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "robust_support/guarded_text.hpp"
#include "robust_support/process_resources.hpp"
#include "support/media_formats.hpp"
#include "support/test_input_dll.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using namespace kestrom::aviutl::plugins::testing;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kWidth = 4;
constexpr std::int32_t kHeight = 2;
constexpr std::int32_t kFrameBytes = 12 * kHeight;  // 24-bit rows of 12 bytes
constexpr std::int32_t kAudioLength = 100;          // output samples per read

// Either: the system's converter decides (Wine's takes some formats Windows
// refuses); both outcomes must be clean.
enum class Opens { Yes, No, Either, RaisesWidth, RaisesHeight };
// What a read gives when the file opened (after a raised open, every read
// must give null: the buffers were never made).
enum class Read { Null, Whole, NullOrWhole };

struct HostileMedia {
    const char* name;
    std::function<void(TestInputControl&)> steer;
    Opens opens;
    Read frame;
    Read audio;
    // Checks a whole frame or audio buffer further, when set.
    std::function<void(const Bytes&)> checkFrame = nullptr;
    std::function<void(const Bytes&)> checkAudio = nullptr;
    // The plug-in refuses every close: the file then still counts as open
    // after a failed open (its description kept), and the release asks
    // once more before the DLL goes.
    bool closeRefused = false;
};

BITMAPINFOHEADER& Header(TestInputControl& c) { return *reinterpret_cast<BITMAPINFOHEADER*>(c.imageFormat); }
WAVEFORMATEX& Wave(TestInputControl& c) { return *reinterpret_cast<WAVEFORMATEX*>(c.audioFormat); }

void SetSize(TestInputControl& c, std::int32_t width, std::int32_t height) {
    Header(c).biWidth = width;
    Header(c).biHeight = height;
}

void BlackOpaque(const Bytes& frame) {
    for (std::size_t i = 0; i < frame.size(); ++i) {
        ASSERT_EQ(frame[i], i % 4 == 3 ? 255 : 0) << "byte " << i;
    }
}

void Silent(const Bytes& audio) {
    EXPECT_TRUE(std::all_of(audio.begin(), audio.begin() + 4 * kAudioLength, [](std::uint8_t b) { return b == 0; }));
}

class HostileInput : public ::testing::TestWithParam<HostileMedia> {
protected:
    HostileInput() {
        DeclareVideo(dll.Control(), MakeBitmapHeader(kWidth, kHeight, 24, BI_RGB), {}, frames, kFrameBytes);
        DeclareAudio(dll.Control(), MakePcmFormat(48000, 2, 16), samples);
    }

    // One file's life: construct, open, read, close, release. Returns false
    // after the first failed expectation, so that a fault is reported once
    // and not once per repetition.
    bool RunOnce(const HostileMedia& c) {
        dll.ClearLog();
        {
            InputPlugin plugin(dll.Path().c_str());
            bool raised = false;
            bool opened = false;
            try {
                opened = plugin.OpenMediaFile(L"hostile.tst");
            } catch (const ArgumentOutOfRangeException& e) {
                raised = true;
                const wchar_t* expected = c.opens == Opens::RaisesWidth ? L"width" : L"height";
                EXPECT_TRUE(c.opens == Opens::RaisesWidth || c.opens == Opens::RaisesHeight) << e.what();
                EXPECT_EQ(e.ParamName(), expected);
            }
            if (!raised) {
                if (c.opens != Opens::Either) {
                    EXPECT_EQ(opened, c.opens == Opens::Yes);
                }
                if (!c.closeRefused) {
                    EXPECT_EQ(plugin.IsMediaFileOpened(), opened);
                }
            }
            if (opened || raised) {
                CheckRead(plugin.ReadMediaFileImage(0), raised ? Read::Null : c.frame, kWidth * kHeight * 4,
                          c.checkFrame, "frame");
                CheckRead(plugin.ReadMediaFileAudio(0, kAudioLength), raised ? Read::Null : c.audio,
                          4 * kAudioLength, c.checkAudio, "audio");
            } else {
                EXPECT_EQ(plugin.ReadMediaFileImage(0), nullptr);
                EXPECT_EQ(plugin.ReadMediaFileAudio(0, kAudioLength), nullptr);
            }
            plugin.Dispose();
        }
        // Every handle the plug-in gave out was closed, and it was
        // initialised and exited once.
        int opens = 0, closes = 0;
        for (const auto& line : dll.Log()) {
            opens += line.rfind("open ", 0) == 0;
            closes += line.rfind("close ", 0) == 0;
        }
        if (c.closeRefused) {
            EXPECT_GE(closes, opens);
        } else {
            EXPECT_EQ(opens, closes);
        }
        EXPECT_EQ(dll.Count("init"), 1);
        EXPECT_EQ(dll.Count("exit"), 1);
        return !HasFailure();
    }

    static void CheckRead(const InputPlugin::Buffer& buffer, Read expected, std::size_t wholeBytes,
                          const std::function<void(const Bytes&)>& check, const char* what) {
        SCOPED_TRACE(what);
        if (expected == Read::Null) {
            EXPECT_EQ(buffer, nullptr);
            return;
        }
        if (expected == Read::Whole) {
            ASSERT_NE(buffer, nullptr);
        }
        if (buffer == nullptr) return;
        ASSERT_GE(buffer->size(), wholeBytes);
        if (check) check(*buffer);
    }

    Bytes frames = Bytes(kFrameBytes * 2, 0x40);
    Bytes samples = Bytes(4 * 48000, 0x11);
    TestInputDll dll;
};

TEST_P(HostileInput, IsRefusedOrReadWithinBoundsAndLeavesNothingBehind) {
    const HostileMedia& c = GetParam();
    c.steer(dll.Control());
    const ResourceGrowth growth = MeasureGrowth(10, 150, [&](int) {
        if (!HasFailure()) RunOnce(c);
    });
    EXPECT_TRUE(StaysFlat(growth));
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

// A format block after the header: a 256-entry palette or the masks.
void EightBitWithoutPalette(TestInputControl& c) {
    Header(c).biBitCount = 8;
    c.imageFormatSize = sizeof(BITMAPINFOHEADER);
}

INSTANTIATE_TEST_SUITE_P(
    Media, HostileInput,
    ::testing::Values(
        HostileMedia{"WidthZero", [](auto& c) { SetSize(c, 0, kHeight); }, Opens::RaisesWidth, Read::Null, Read::Null},
        HostileMedia{"HeightZero", [](auto& c) { SetSize(c, kWidth, 0); }, Opens::RaisesHeight, Read::Null,
                     Read::Null},
        HostileMedia{"WidthMinimum", [](auto& c) { SetSize(c, INT_MIN, kHeight); }, Opens::No, Read::Null,
                     Read::Null},
        HostileMedia{"HeightMinimum", [](auto& c) { SetSize(c, kWidth, INT_MIN); }, Opens::No, Read::Null,
                     Read::Null},
        HostileMedia{"BothNegative", [](auto& c) { SetSize(c, -kWidth, -kHeight); }, Opens::Yes, Read::Whole,
                     Read::Whole},
        HostileMedia{"OutputRowPastTheRange", [](auto& c) { SetSize(c, INT_MAX, 1); }, Opens::No, Read::Null,
                     Read::Null},
        HostileMedia{"OutputFramePastTheRange", [](auto& c) { SetSize(c, 46341, 46341); }, Opens::No, Read::Null,
                     Read::Null},
        // 8192 x 8192 x 4 output bytes fit, 65535-bit source rows do not.
        HostileMedia{"SourceFramePastTheRange",
                     [](auto& c) {
                         SetSize(c, 8192, 8192);
                         Header(c).biBitCount = 65535;
                     },
                     Opens::No, Read::Null, Read::Null},
        // A source row of 2^42 bytes times 2^22 rows is 2^64, which a
        // 64-bit product wraps to 0.
        HostileMedia{"SourceFrameWrapsSixtyFourBits",
                     [](auto& c) {
                         SetSize(c, 1 << 30, 1 << 22);
                         Header(c).biBitCount = 32768;
                     },
                     Opens::No, Read::Null, Read::Null},
        HostileMedia{"VideoWithoutFormat", [](auto& c) { c.provideImageFormat = false; }, Opens::No, Read::Null,
                     Read::Null},
        HostileMedia{"CodecNobodyDecodes",
                     [](auto& c) {
                         c.codecHandler = 0x5A5A5A5A;
                         Header(c).biCompression = 0x5A5A5A5A;
                     },
                     Opens::No, Read::Null, Read::Null},
        HostileMedia{"CompressionNobodyDecodes", [](auto& c) { Header(c).biCompression = 0x5A5A5A5A; }, Opens::No,
                     Read::Null, Read::Null},
        HostileMedia{"BitCountNoConversionKnows", [](auto& c) { Header(c).biBitCount = 12; }, Opens::Yes,
                     Read::Null, Read::Whole},
        HostileMedia{"PaletteMissing", EightBitWithoutPalette, Opens::Yes, Read::Null, Read::Whole},
        HostileMedia{"FormatSizeNegative", [](auto& c) { c.imageFormatSize = -1; }, Opens::Yes, Read::Whole,
                     Read::Whole},
        HostileMedia{"AudioRateZero", [](auto& c) { Wave(c).nSamplesPerSec = 0; }, Opens::No, Read::Null,
                     Read::Null},
        HostileMedia{"AudioBlockZero", [](auto& c) { Wave(c).nBlockAlign = 0; }, Opens::No, Read::Null,
                     Read::Null},
        HostileMedia{"AudioFormatNoConverterTakes", [](auto& c) { Wave(c).wFormatTag = 0x7777; }, Opens::No,
                     Read::Null, Read::Null},
        HostileMedia{"AudioWithoutFormat", [](auto& c) { c.provideAudioFormat = false; }, Opens::No, Read::Null,
                     Read::Null},
        // Formats a converter may or may not take; either way nothing is
        // read past a buffer.
        HostileMedia{"AudioChannelsZero", [](auto& c) { Wave(c).nChannels = 0; }, Opens::Either, Read::NullOrWhole,
                     Read::NullOrWhole},
        HostileMedia{"AudioRateHuge",
                     [](auto& c) {
                         Wave(c).nSamplesPerSec = 0xFFFFFFFFu;
                         Wave(c).nAvgBytesPerSec = 0xFFFFFFFCu;
                     },
                     Opens::Either, Read::NullOrWhole, Read::NullOrWhole},
        HostileMedia{"AudioSampleCountNegative", [](auto& c) { c.audioSampleCount = INT_MIN; }, Opens::Yes,
                     Read::Whole, Read::Whole},
        HostileMedia{"ReadVideoReportsWithoutWriting", [](auto& c) { c.frameData = nullptr; }, Opens::Yes,
                     Read::Whole, Read::Whole, BlackOpaque},
        HostileMedia{"ReadVideoReportsHugeCount", [](auto& c) { c.readVideoResult = INT_MAX; }, Opens::Yes,
                     Read::Whole, Read::Whole},
        HostileMedia{"ReadAudioReportsWithoutWriting",
                     [](auto& c) {
                         c.audioData = nullptr;
                         c.readAudioResult = 7;
                     },
                     Opens::Yes, Read::Whole, Read::Whole, nullptr, Silent},
        HostileMedia{"ReadAudioReportsMoreThanAsked", [](auto& c) { c.readAudioResult = INT_MAX; }, Opens::Yes,
                     Read::Whole, Read::Whole},
        HostileMedia{"InfoReportsWithoutWriting", [](auto& c) { c.infoWritesNothing = true; }, Opens::Yes,
                     Read::Null, Read::Null},
        HostileMedia{"GarbageWhereNothingIsRead", [](auto& c) { c.garbageInUnusedMembers = true; }, Opens::Yes,
                     Read::Whole, Read::Whole},
        HostileMedia{"CloseRefused", [](auto& c) { c.closeResult = 0; }, Opens::Yes, Read::Whole, Read::Whole,
                     nullptr, nullptr, true},
        HostileMedia{"CloseRefusedAfterAFailedOpen",
                     [](auto& c) {
                         c.closeResult = 0;
                         Wave(c).nSamplesPerSec = 0;
                     },
                     Opens::No, Read::Null, Read::Null, nullptr, nullptr, true},
        HostileMedia{"GarbageFlagsAndRates",
                     [](auto& c) {
                         c.mediaTypeFlags = -1;
                         c.frameRateScale = 0;
                         c.frameCount = INT_MIN;
                     },
                     Opens::Yes, Read::Whole, Read::Whole}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Descriptions that change between the files of one InputPlugin, and while a
// file is open.

struct FileFormat {
    BITMAPINFOHEADER header;
    Bytes extra;
    std::int32_t frameBytes;
    std::uint32_t codecHandler;
    bool opens;  // else raises (width or height 0)
};

FileFormat Rgb(std::int32_t w, std::int32_t h, std::uint16_t bits, Bytes extra = {}) {
    const std::int32_t stride = ((w * bits + 31) / 32) * 4;
    return {MakeBitmapHeader(w, h, bits, BI_RGB), std::move(extra), stride * (h < 0 ? -h : h), 0, w != 0 && h != 0};
}

class ChangingFormats : public ::testing::Test {
protected:
    TestInputDll dll;
    Bytes frameBytes = Bytes(1280 * 480 * 3, 0x7F);
};

TEST_F(ChangingFormats, EveryFileIsSizedByItsOwnDescription) {
    const Bytes palette(1024, 0x33);
    const std::vector<FileFormat> files = {
        Rgb(640, 480, 24),
        Rgb(2, 2, 8, palette),
        Rgb(1, -1, 32),
        {MakeBitmapHeader(33, 7, 16, 0x32595559), {}, 68 * 7, 0, true},  // YUY2
        Rgb(0, 480, 24),
        Rgb(1280, 480, 24),
        Rgb(3, 0, 24),
        Rgb(3, 3, 24),
    };
    InputPlugin plugin(dll.Path().c_str());
    const ResourceGrowth growth = MeasureGrowth(2, 40, [&](int round) {
        for (std::size_t i = 0; i < files.size() && !HasFailure(); ++i) {
            const FileFormat& f = files[i];
            SCOPED_TRACE(::testing::Message() << "round " << round << ", file " << i);
            dll.Control().mediaTypeFlags = 0;
            DeclareVideo(dll.Control(), f.header, f.extra, frameBytes, f.frameBytes);
            dll.Control().codecHandler = f.codecHandler;
            if (!f.opens) {
                EXPECT_THROW(plugin.OpenMediaFile(L"changing.tst"), ArgumentOutOfRangeException);
                EXPECT_EQ(plugin.ReadMediaFileImage(0), nullptr);
                continue;
            }
            ASSERT_TRUE(plugin.OpenMediaFile(L"changing.tst"));
            const auto frame = plugin.ReadMediaFileImage(0);
            ASSERT_NE(frame, nullptr);
            const std::size_t w = static_cast<std::size_t>(std::abs(f.header.biWidth));
            const std::size_t h = static_cast<std::size_t>(std::abs(f.header.biHeight));
            EXPECT_EQ(frame->size(), w * h * 4);
            EXPECT_EQ((*frame)[frame->size() - 1], 255);  // the last pixel is opaque
        }
    });
    plugin.Dispose();
    EXPECT_TRUE(StaysFlat(growth));
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

TEST_F(ChangingFormats, AFormatRewrittenWhileOpenIsReadWithinTheBuffersOfTheOpen) {
    // An 8-bit 4 x 2 file; its header then claims other bit counts and sizes
    // while the file stays open. The frame is always the 4 x 2 of the open.
    const Bytes palette(1024, 0x20);
    DeclareVideo(dll.Control(), MakeBitmapHeader(4, 2, 8, BI_RGB), palette, frameBytes, 8);
    InputPlugin plugin(dll.Path().c_str());
    ASSERT_TRUE(plugin.OpenMediaFile(L"rewritten.tst"));
    ASSERT_NE(plugin.ReadMediaFileImage(0), nullptr);

    struct Rewrite {
        std::uint16_t bits;
        std::int32_t width, height;
        std::uint32_t biSize;
        bool converts;
    };
    const Rewrite rewrites[] = {
        {32, 4, 2, 40, true},              // more bits per pixel than at the open
        {48, 4, 2, 40, false},             // a bit count nothing converts
        {24, 100000, 100000, 40, true},    // sizes far past the open's
        {8, 4, 2, 0xFFFFFF00u, false},     // a palette offset past the block
        {1, -4, -2, 40, true},
    };
    for (const Rewrite& r : rewrites) {
        SCOPED_TRACE(::testing::Message() << r.bits << " bits, " << r.width << " x " << r.height);
        BITMAPINFOHEADER& header = Header(dll.Control());
        header.biBitCount = r.bits;
        header.biWidth = r.width;
        header.biHeight = r.height;
        header.biSize = r.biSize;
        const auto frame = plugin.ReadMediaFileImage(0);
        if (r.converts) {
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->size(), 4u * 2 * 4);
        } else {
            EXPECT_EQ(frame, nullptr);
        }
    }
    plugin.Dispose();
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

// ---------------------------------------------------------------------------
// Texts read up to their terminators and no further.

TEST(HostileInputTexts, EndingRightBeforeAnInaccessiblePageAreReadWhole) {
    TestInputDll dll;
    const GuardedText name(std::string("Guarded Name") + '\0');
    const GuardedText info(std::string(1 << 20, 'i') + '\0');  // a megabyte of information text
    const GuardedText filter(std::string("Guarded (*.g)\0*.g\0\0", 20));
    dll.Control().pluginNameText = name.Get();
    dll.Control().pluginInfoText = info.Get();
    dll.Control().fileFilterText = filter.Get();
    {
        InputPlugin plugin(dll.Path().c_str());
        EXPECT_EQ(plugin.PluginName(), L"Guarded Name");
        EXPECT_EQ(plugin.PluginInfo(), std::wstring(1 << 20, L'i'));
        EXPECT_EQ(plugin.FileFilter(), L"Guarded (*.g)|*.g");
    }
    // An empty list whose single terminator is the last readable byte.
    const GuardedText empty(std::string(1, '\0'));
    dll.Control().fileFilterText = empty.Get();
    {
        InputPlugin plugin(dll.Path().c_str());
        EXPECT_EQ(plugin.FileFilter(), L"");
    }
    dll.Control().pluginNameText = dll.Control().pluginInfoText = dll.Control().fileFilterText = nullptr;
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

}  // namespace
