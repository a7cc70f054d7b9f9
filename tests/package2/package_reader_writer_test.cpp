// The reader and the writer a package registers work through InputPlugin
// and OutputPlugin as the same tables do behind their own exports: each
// case runs both ways and expects the same.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kestrom/aviutl/plugins.hpp"
#include "package_fixture.hpp"
#include "support/output_caller.hpp"
#include "support/test_hosting.hpp"

namespace kestrom::aviutl::plugins::testing {
namespace {

// Four by two 32-bit frames whose every byte is the frame number, and a
// second of silent 16-bit stereo.
void DescribeMedia(TestInput2Control& c, std::vector<std::uint8_t>& pixels, std::vector<std::uint8_t>& silence) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 4;
    // A negative height marks a top-down bitmap in Windows. The reader test expects the library to
    // report 2, without the sign.
    header.biHeight = -2;
    header.biBitCount = 32;
    std::memcpy(c.imageFormat, &header, sizeof header);
    c.imageFormatSize = sizeof header;
    c.provideImageFormat = true;
    c.n = 10;
    // Four pixels by two rows at four bytes is 32 bytes a frame, or 320 for the ten. Frame 3 is
    // therefore bytes 96 to 127, all of value 3.
    constexpr int kFrameBytes = 4 * 2 * 4;
    pixels.resize(kFrameBytes * 10);
    for (int f = 0; f < 10; ++f) std::memset(pixels.data() + f * kFrameBytes, f, kFrameBytes);
    // Both buffers belong to the caller, so they are still alive after this function returns, when
    // the plug-in reads from them.
    c.frameData = TestBytes(c, pixels.data(), pixels.size());
    c.frameBytes = c.frameStride = kFrameBytes;
    c.framesStored = 10;

    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 48000;
    format.wBitsPerSample = 16;
    // Two channels of two bytes make 4 bytes a sample, and 48000 of those a second make 192000.
    // The silence below has the same size.
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 192000;
    std::memcpy(c.audioFormat, &format, sizeof format);
    c.audioFormatSize = sizeof format;
    c.provideAudioFormat = true;
    c.audioN = 48000;
    silence.assign(48000 * 4, 0);
    c.audioData = TestBytes(c, silence.data(), silence.size());
    c.audioSamplesStored = 48000;
    c.audioBlockAlign = 4;
    c.infoFlag = 1 | 2;
}

class PackageReaderAndWriter : public ::testing::TestWithParam<Via> {
protected:
    // GoogleTest builds a new object for each test, so logs and steering start afresh and a
    // configuration left by the case before is deleted.
    PackageFixture fixture;
};

TEST_P(PackageReaderAndWriter, TheReaderDescribesItself) {
    InputPlugin plugin(fixture.ReaderPath(GetParam()).c_str(), TestHosting());
    EXPECT_EQ(plugin.PluginName(), L"Test Input 2");
    EXPECT_EQ(plugin.PluginInfo(), L"Test Input 2 version 1.0");
    EXPECT_EQ(plugin.FileFilter(), L"Test File (*.tst)|*.tst");
    // Opened through the package, the plug-in reports the package's path and not that of the DLL
    // whose table it forwards.
    EXPECT_EQ(plugin.PluginFilePath(), fixture.ReaderPath(GetParam()));
    EXPECT_EQ(plugin.InputTypes(), InputFlags::Video | InputFlags::Audio);
    EXPECT_TRUE(plugin.HasConfig());
    EXPECT_TRUE(plugin.ShowConfig());
    // This is the log of the reader's own DLL, so the line in it shows that the call got through
    // the package, and did so once.
    EXPECT_EQ(fixture.reader.Lines("config").size(), 1u);
}

TEST_P(PackageReaderAndWriter, TheReaderOpensAndReads) {
    std::vector<std::uint8_t> pixels, silence;
    // The media has to be described before the file is opened, as the formats and counts checked
    // below come from it.
    DescribeMedia(fixture.reader.Control(), pixels, silence);
    InputPlugin plugin(fixture.ReaderPath(GetParam()).c_str(), TestHosting());
    const std::wstring path = L"C:\\動画\\テスト ☃.tst";
    ASSERT_TRUE(plugin.OpenMediaFile(path.c_str()));
    // The characters outside ASCII would be lost or altered if the path passed through a narrow
    // code page on its way.
    EXPECT_EQ(std::wstring(fixture.reader.Control().openedPath), path);
    const auto info = plugin.MediaFileInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->InputTypes(), InputMediaFlags::Video | InputMediaFlags::Audio);
    EXPECT_EQ(info->InputImageWidth(), 4);
    EXPECT_EQ(info->InputImageHeight(), 2);
    EXPECT_EQ(info->InputImageFrameCount(), 10);
    EXPECT_EQ(info->InputAudioSampleCount(), 48000);
    const auto frame = plugin.ReadMediaFileImage(3);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(*frame, std::vector<std::uint8_t>(32, 3));
    // Frames run from 0 to 9, so 10 is the first past the end and gives null. The "video" lines
    // checked below show that the plug-in was never asked for it.
    EXPECT_EQ(plugin.ReadMediaFileImage(10), nullptr);
    const auto audio = plugin.ReadMediaFileAudio(0, 100);
    ASSERT_NE(audio, nullptr);
    // A hundred samples of 4 bytes are 400 bytes.
    EXPECT_EQ(*audio, std::vector<std::uint8_t>(400, 0));
    EXPECT_TRUE(plugin.CloseMediaFile());
    EXPECT_EQ(fixture.reader.Lines("video"), (std::vector<std::string>{"video 3"}));
    // The plug-in object is still alive here, so this one close came from CloseMediaFile and not
    // from the destructor.
    EXPECT_EQ(fixture.reader.Lines("close").size(), 1u);
}

TEST_P(PackageReaderAndWriter, TheWriterDescribesItself) {
    OutputPlugin plugin(fixture.WriterPath(GetParam()).c_str(), TestHosting());
    EXPECT_EQ(plugin.PluginName(), L"Test Output 2");
    EXPECT_EQ(plugin.PluginInfo(), L"Test Output 2 version 1.0");
    EXPECT_EQ(plugin.FileFilter(), L"Test File (*.tst)|*.tst");
    EXPECT_EQ(plugin.OutputTypes(), OutputFlags::Video | OutputFlags::Audio | OutputFlags::ProjectConfig);
    EXPECT_EQ(plugin.ConfigText(), std::optional<std::wstring>(L"quality: high"));
}

TEST_P(PackageReaderAndWriter, TheWriterRunsAJobOnTheCallersFrames) {
    OutputPlugin plugin(fixture.WriterPath(GetParam()).c_str(), TestHosting());
    FakeOutputInfo info;
    // Five 24-bit pixels take 15 bytes and a row is padded to 16, so code that forgets the padding
    // shifts the rows after the first.
    info.width = 5;  // odd: padded rows
    info.height = 3;
    info.path = L"C:\\ビデオ\\出力 ☃.mp4";
    // The job asks for frame 2 alone, which is the one that PatternFrame rebuilds below.
    fixture.writer.Script({{kOp2GetVideo, 2, 0}});
    EXPECT_TRUE(plugin.Execute(&info));

    const auto& seen = fixture.writer.Control().seenInfo;
    EXPECT_EQ(seen.w, 5);
    EXPECT_EQ(seen.h, 3);
    EXPECT_EQ(seen.n, 10);
    EXPECT_EQ(std::wstring(fixture.writer.Control().seenSavePath), L"C:\\ビデオ\\出力 ☃.mp4");
    const auto requests = fixture.writer.Entries(kCall2GetVideo);
    ASSERT_EQ(requests.size(), 1u);
    // The caller's top-down rows, bottom-up as the plug-in asked.
    const std::vector<std::uint8_t> given = PatternFrame(5, 3, 2);
    const std::size_t stride = static_cast<std::size_t>(BgrStride(5));
    std::vector<std::uint8_t> expected(given.size());
    // Row 0 goes to row 2, at offset 32 with a stride of 16; row 1 stays in place and row 2 goes
    // to the start. Whole strides are copied, so the padding bytes are compared too.
    for (std::size_t r = 0; r < 3; ++r) std::memcpy(expected.data() + (2 - r) * stride, given.data() + r * stride, stride);
    EXPECT_EQ(fixture.writer.Data(requests[0]), expected);
}

// The names end up in the test names, so a failure tells which of the two ways broke.
INSTANTIATE_TEST_SUITE_P(Ways, PackageReaderAndWriter, ::testing::Values(Via::OwnExport, Via::Package),
                         [](const auto& info) { return std::string(ViaName(info.param)); });

}  // namespace
}  // namespace kestrom::aviutl::plugins::testing
