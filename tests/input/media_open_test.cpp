// Opening and closing media files through an input plug-in.

#include "kestrom/aviutl/plugins/input_plugin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef KESTROM_TEST_OTHER_BITNESS_BUILD
#include "input/first_generation/first_generation_input.hpp"
#endif
#include "platform/path_text.hpp"
#include "support/media_formats.hpp"
#include "support/test_input_dll.hpp"
#include "support/test_hosting.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using namespace kestrom::aviutl::plugins::testing;
#ifndef KESTROM_TEST_OTHER_BITNESS_BUILD
using namespace kestrom::aviutl::plugins::input;
#endif
using ::testing::ElementsAre;

// Checks how InputPlugin opens a media file through the plug-in, describes it and closes it again.
// The fixture declares a good file with both video and audio; a test then changes what it needs in
// the control block and compares the results and the plug-in's call log. An open first closes the
// file open before, then calls the plug-in's open and info functions and sets up what reading
// needs. Failures along the way differ in whether they return false or raise, and in what state
// they leave behind.
class MediaOpen : public ::testing::Test {
protected:
    MediaOpen() {
        DeclareVideo(dll.Control(), MakeBitmapHeader(4, 2, 24, BI_RGB), {}, frames, 24);
        DeclareAudio(dll.Control(), MakePcmFormat(44100, 2, 16), samples);
        // Ten seconds at 44.1 kHz, far more than the 1000 samples stored; these tests use it for
        // the reported length.
        dll.Control().audioSampleCount = 441000;
    }

    // Three frames of 24 bytes: 4 pixels of 3 bytes make a 12-byte row, which needs no filler,
    // times 2 rows. Members are initialised before the constructor's body, so the buffers are
    // ready when it declares them.
    std::vector<std::uint8_t> frames = std::vector<std::uint8_t>(24 * 3, 0x40);
    std::vector<std::uint8_t> samples = std::vector<std::uint8_t>(4 * 1000);
    TestInputDll dll;
};

TEST_F(MediaOpen, DescribesTheFileAndItsAbsolutePath) {
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    // Set after loading but before the open: the rate belongs to the file's info, which is fetched
    // on open. It is reported as given, base and scale apart.
    dll.Control().frameRateBase = 30000;
    dll.Control().frameRateScale = 1001;
    ASSERT_TRUE(plugin.OpenMediaFile(L"clip.tst"));
    EXPECT_TRUE(plugin.IsMediaFileOpened());
    EXPECT_EQ(plugin.MediaFilePath(), platform::FullPath(L"clip.tst"));
    auto info = plugin.MediaFileInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->InputTypes(), InputMediaFlags::Video | InputMediaFlags::Audio);
    EXPECT_EQ(info->InputImageWidth(), 4);
    EXPECT_EQ(info->InputImageHeight(), 2);
    EXPECT_EQ(info->InputImageFrameRateBase(), 30000);
    EXPECT_EQ(info->InputImageFrameRateScale(), 1001);
    EXPECT_EQ(info->InputImageFrameCount(), 3);
    EXPECT_EQ(info->InputAudioSampleCount(), 480000);  // 441,000 at 44.1 kHz
    // The plug-in gets the path as passed, not made absolute.
    EXPECT_THAT(dll.Log(), ElementsAre("table", "init", "open clip.tst", "info"));
}

// One track of each kind the file declares; only track 0 can be chosen, and
// another choice closes the file open before and opens nothing.
TEST_F(MediaOpen, AFileHasOneTrackOfEachKindItDeclares) {
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    EXPECT_EQ(plugin.VideoTrackCount(), 0);
    ASSERT_TRUE(plugin.OpenMediaFile(L"clip.tst", 0, 0));
    EXPECT_EQ(plugin.VideoTrackCount(), 1);
    EXPECT_EQ(plugin.AudioTrackCount(), 1);
    dll.ClearLog();
    // Video track 0 is valid, but audio track 1 does not exist, so the whole open is refused
    // without a call to the plug-in's open function.
    EXPECT_FALSE(plugin.OpenMediaFile(L"clip.tst", 0, 1));
    EXPECT_THAT(dll.Log(), ElementsAre("close 1"));
    EXPECT_FALSE(plugin.IsMediaFileOpened());
    EXPECT_EQ(plugin.MediaFilePath(), std::nullopt);
    EXPECT_EQ(plugin.AudioTrackCount(), 0);
    // A negative index raises, unlike an index that is merely too high, which returns false.
    EXPECT_THROW(plugin.OpenMediaFile(L"clip.tst", -1, 0), ArgumentOutOfRangeException);

    dll.Control().mediaTypeFlags = 1;
    ASSERT_TRUE(plugin.OpenMediaFile(L"video only.tst"));
    EXPECT_EQ(plugin.VideoTrackCount(), 1);
    EXPECT_EQ(plugin.AudioTrackCount(), 0);
}

TEST_F(MediaOpen, AudioLengthIsRescaledDownTo48kHz) {
    dll.Control().audioSampleCount = 1000;
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"a.tst"));
    // 1000 * 48000 / 44100 is 1088.4, and the fraction is dropped.
    EXPECT_EQ(plugin.MediaFileInfo()->InputAudioSampleCount(), 1088);
}

TEST_F(MediaOpen, TopDownAndBottomUpSourcesReportPositiveHeight) {
    // A negative height marks a top-down image; the sign gives the row order and is not part of
    // the reported size.
    auto header = MakeBitmapHeader(4, -2, 24, BI_RGB);
    DeclareVideo(dll.Control(), header, {}, frames, 24);
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"a.tst"));
    EXPECT_EQ(plugin.MediaFileInfo()->InputImageHeight(), 2);
}

TEST_F(MediaOpen, SecondOpenClosesTheFirstThroughThePlugin) {
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"one.tst"));
    ASSERT_TRUE(plugin.OpenMediaFile(L"two.tst"));
    // The old file is closed before the new one is opened, so the plug-in does not have both open
    // at once.
    EXPECT_THAT(dll.Log(), ElementsAre("table", "init", "open one.tst", "info", "close 1", "open two.tst", "info"));
    EXPECT_EQ(plugin.MediaFilePath(), platform::FullPath(L"two.tst"));
}

TEST_F(MediaOpen, NullPathRaisesAndLeavesTheOpenFile) {
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"one.tst"));
    try {
        // The argument is checked before the old file is closed, so a bad call costs the caller
        // nothing.
        plugin.OpenMediaFile(static_cast<const wchar_t*>(nullptr));
        FAIL();
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), L"filePath");
    }
    EXPECT_TRUE(plugin.IsMediaFileOpened());
    EXPECT_EQ(dll.Count("close 1"), 0);
}

// One fault in an otherwise good file, with the calls expected after it. The log is cleared after
// construction, so loading does not appear in logAfterInit.
struct OpenFailure {
    const char* name;
    std::function<void(TestInputControl&)> steer;
    std::vector<std::string> logAfterInit;
};

// Takes the good file from MediaOpen and adds the parameter, so steer has just one thing to spoil.
class MediaOpenFailure : public MediaOpen, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(MediaOpenFailure, ReturnsFalseWithTheHalfOpenedFileClosed) {
    GetParam().steer(dll.Control());
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    dll.ClearLog();
    EXPECT_FALSE(plugin.OpenMediaFile(L"bad.tst"));
    EXPECT_FALSE(plugin.IsMediaFileOpened());
    EXPECT_EQ(plugin.MediaFilePath(), std::nullopt);
    EXPECT_EQ(plugin.MediaFileInfo(), nullptr);
    EXPECT_EQ(dll.Log(), GetParam().logAfterInit);
}

// When the open function fails there is no handle, so neither info nor close follows. In the
// remaining cases a handle exists, and it must be closed before OpenMediaFile returns false, or
// the plug-in would keep the file open.
INSTANTIATE_TEST_SUITE_P(
    Steps, MediaOpenFailure,
    ::testing::Values(
        OpenFailure{"OpenFuncFails", [](auto& c) { c.openFails = true; }, {"open bad.tst"}},
        OpenFailure{"InfoGetFails", [](auto& c) { c.infoGetResult = 0; }, {"open bad.tst", "info", "close 1"}},
        OpenFailure{"VideoWithoutReadVideo", [](auto& c) { c.hasReadVideo = false; },
                    {"open bad.tst", "info", "close 1"}},
        OpenFailure{"VideoWithoutFormat", [](auto& c) { c.provideImageFormat = false; },
                    {"open bad.tst", "info", "close 1"}},
        OpenFailure{"AudioWithoutReadAudio", [](auto& c) { c.hasReadAudio = false; },
                    {"open bad.tst", "info", "close 1"}},
        OpenFailure{"AudioWithoutFormat", [](auto& c) { c.provideAudioFormat = false; },
                    {"open bad.tst", "info", "close 1"}},
        OpenFailure{"AudioRateZero", [](auto& c) { reinterpret_cast<WAVEFORMATEX*>(c.audioFormat)->nSamplesPerSec = 0; },
                    {"open bad.tst", "info", "close 1"}},
        OpenFailure{"AudioBlockAlignZero", [](auto& c) { reinterpret_cast<WAVEFORMATEX*>(c.audioFormat)->nBlockAlign = 0; },
                    {"open bad.tst", "info", "close 1"}},
        OpenFailure{"AudioNoConverter",
                    [](auto& c) { reinterpret_cast<WAVEFORMATEX*>(c.audioFormat)->wFormatTag = 0x7A7A; },
                    {"open bad.tst", "info", "close 1"}},
        OpenFailure{"WidthMinInt",
                    [](auto& c) { reinterpret_cast<BITMAPINFOHEADER*>(c.imageFormat)->biWidth = INT32_MIN; },
                    {"open bad.tst", "info", "close 1"}},
        OpenFailure{"BuffersOverflow32Bits",
                    [](auto& c) {
                        // 40000 * 40000 pixels at 4 bytes is 6,400,000,000, beyond the
                        // 4,294,967,295 that 32 bits can hold, although the pixel count itself
                        // still fits.
                        reinterpret_cast<BITMAPINFOHEADER*>(c.imageFormat)->biWidth = 40000;
                        reinterpret_cast<BITMAPINFOHEADER*>(c.imageFormat)->biHeight = 40000;
                    },
                    {"open bad.tst", "info", "close 1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MediaOpen, PluginCapabilityFlagsAreNotConsulted) {
    // The plug-in claims to support neither kind of stream, but the file's own flags decide what
    // is set up.
    dll.Control().typeFlags = 0;
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    EXPECT_TRUE(plugin.OpenMediaFile(L"a.tst"));
}

// A file without video or audio is not an error: the open succeeds and reads give null.
TEST_F(MediaOpen, FileWithNeitherStreamOpensWithNothingSetUp) {
    dll.Control().mediaTypeFlags = 0;
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"a.tst"));
    EXPECT_EQ(plugin.ReadMediaFileImage(0), nullptr);
    EXPECT_EQ(plugin.ReadMediaFileAudio(0, 10), nullptr);
}

// Zero width raises out of OpenMediaFile, whereas the faulty sizes in the table above make it
// return false.
TEST_F(MediaOpen, ZeroWidthRaisesFromTheImageFormat) {
    reinterpret_cast<BITMAPINFOHEADER*>(dll.Control().imageFormat)->biWidth = 0;
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    try {
        plugin.OpenMediaFile(L"a.tst");
        FAIL();
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.ParamName(), L"width");
        EXPECT_EQ(e.ActualValue(), 0);
        EXPECT_EQ(e.Message(), L"width が 0 以下です。");
    }
    // The file counts as open without its buffers: reads refuse, a close
    // goes to the plug-in.
    EXPECT_TRUE(plugin.IsMediaFileOpened());
    EXPECT_EQ(plugin.ReadMediaFileImage(0), nullptr);
    EXPECT_TRUE(plugin.CloseMediaFile());
}

// The in-process code's helpers on their own (a test program built for the
// other bitness's plug-ins does not have them).
#ifndef KESTROM_TEST_OTHER_BITNESS_BUILD
TEST(MakeStandardImageFormat, ChecksItsArgumentsInOrder) {
    BITMAPV4HEADER format{};
    // The sizes are valid here, so the null target is what raises.
    EXPECT_THROW(MakeStandardImageFormat(1, 1, true, nullptr), ArgumentNullException);
    try {
        // Width 5 passes, so the exception names the height and carries the value as passed.
        MakeStandardImageFormat(5, -3, true, &format);
        FAIL();
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.ParamName(), L"height");
        EXPECT_EQ(e.ActualValue(), -3);
        EXPECT_EQ(e.Message(), L"height が 0 以下です。");
    }
    // True asks for a top-down image, which the header expresses as a negative height; the image
    // size stays positive, 640 * 480 * 4.
    MakeStandardImageFormat(640, 480, true, &format);
    EXPECT_EQ(format.bV4Size, 108u);
    EXPECT_EQ(format.bV4Height, -480);
    EXPECT_EQ(format.bV4BitCount, 32);
    EXPECT_EQ(format.bV4V4Compression, static_cast<DWORD>(BI_BITFIELDS));
    EXPECT_EQ(format.bV4SizeImage, 1228800u);
    EXPECT_EQ(format.bV4AlphaMask, 0xFF000000u);
    EXPECT_EQ(format.bV4CSType, 0x73524742u);
    MakeStandardImageFormat(640, 480, false, &format);
    EXPECT_EQ(format.bV4Height, 480);
}

TEST(GetVideoCodec, MapsHandlersToPaths) {
    EXPECT_EQ(GetVideoCodec(0), VideoCodec::Rgb);
    EXPECT_EQ(GetVideoCodec(0x32595559), VideoCodec::Yuy2);
    EXPECT_EQ(GetVideoCodec(0x38344359), VideoCodec::PixelYc);
    // A handler that matches none of the known ones is mapped to Others, not treated as an error.
    EXPECT_EQ(GetVideoCodec(0x64697663), VideoCodec::Others);
}
#endif

TEST_F(MediaOpen, CloseWithoutFileCallsNothing) {
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    dll.ClearLog();
    EXPECT_FALSE(plugin.CloseMediaFile());
    EXPECT_TRUE(dll.Log().empty());
}

TEST_F(MediaOpen, RefusedCloseKeepsPathAndInfoUntilTheRetry) {
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"a.tst"));
    // Shows that a frame could be read before the close, so the null afterwards comes from the
    // refused close.
    ASSERT_NE(plugin.ReadMediaFileImage(0), nullptr);
    dll.Control().closeResult = 0;
    EXPECT_FALSE(plugin.CloseMediaFile());
    EXPECT_TRUE(plugin.IsMediaFileOpened());
    EXPECT_EQ(plugin.MediaFilePath(), platform::FullPath(L"a.tst"));
    // Its frame and audio resources are gone: reads refuse instead of
    // touching them.
    EXPECT_EQ(plugin.ReadMediaFileImage(0), nullptr);
    EXPECT_EQ(plugin.ReadMediaFileAudio(0, 100), nullptr);
    dll.Control().closeResult = 1;
    EXPECT_TRUE(plugin.CloseMediaFile());
    EXPECT_FALSE(plugin.IsMediaFileOpened());
    // One entry for the refused close and one for the retry, both with the same handle.
    EXPECT_EQ(dll.Count("close 1"), 2);
}

TEST_F(MediaOpen, OpenAfterRefusedCloseAbandonsTheOldHandle) {
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"a.tst"));
    dll.Control().closeResult = 0;
    ASSERT_FALSE(plugin.CloseMediaFile());
    dll.Control().closeResult = 1;
    dll.ClearLog();
    ASSERT_TRUE(plugin.OpenMediaFile(L"b.tst"));
    // The open tries the old handle's close once more before it goes on to the new file.
    EXPECT_THAT(dll.Log(), ElementsAre("close 1", "open b.tst", "info"));
}

TEST_F(MediaOpen, InfoOutlivesTheClose) {
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"a.tst"));
    // The caller's pointer keeps the info alive after the plug-in object has let go of its own.
    auto info = plugin.MediaFileInfo();
    ASSERT_TRUE(plugin.CloseMediaFile());
    EXPECT_EQ(plugin.MediaFileInfo(), nullptr);
    EXPECT_EQ(info->InputImageWidth(), 4);
    EXPECT_EQ(info->InputAudioSampleCount(), 480000);
}

TEST_F(MediaOpen, EachFileStartsFromAClearedRecord) {
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"with-audio.tst"));
    // The second file's plug-in writes only the video members.
    dll.Control().videoOnly = true;
    dll.Control().mediaTypeFlags = 1;
    ASSERT_TRUE(plugin.OpenMediaFile(L"video-only.tst"));
    // Had the record kept the first file's values, its sample count would show here, as the second
    // info call leaves the audio members alone.
    EXPECT_EQ(plugin.MediaFileInfo()->InputAudioSampleCount(), 0);
    EXPECT_NE(plugin.ReadMediaFileImage(0), nullptr);
}

TEST_F(MediaOpen, DisposeClosesTheFileBeforeExit) {
    {
        InputPlugin plugin(dll.Path().c_str(), TestHosting());
        ASSERT_TRUE(plugin.OpenMediaFile(L"a.tst"));
        // Cleared inside the block, so what remains comes from the destructor alone.
        dll.ClearLog();
    }
    EXPECT_THAT(dll.Log(), ElementsAre("close 1", "exit"));
}

TEST_F(MediaOpen, BufferKeptByTheCallerSurvivesTheClose) {
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"a.tst"));
    auto frame = plugin.ReadMediaFileImage(0);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(plugin.CloseMediaFile());
    ASSERT_TRUE(plugin.OpenMediaFile(L"b.tst"));
    auto next = plugin.ReadMediaFileImage(0);
    // The first buffer is still held, so its memory cannot have been reused: different pointers
    // prove that the second file got a buffer of its own.
    EXPECT_NE(frame, next);
    EXPECT_EQ(frame->size(), 4u * 2 * 4);
    // The old picture is still readable, and its first byte is the source's 0x40.
    EXPECT_EQ((*frame)[0], 0x40);
}

}  // namespace
