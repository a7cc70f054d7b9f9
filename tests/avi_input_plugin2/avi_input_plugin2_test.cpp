// The AVI input plug-in built as a second-generation plug-in (avi_input.aui2)
// loaded with LoadLibraryW and driven through its table, on files ffmpeg
// made: frames the host cannot take as stored come decoded to RGB and are
// compared with ffmpeg's decode; stored frames and audio with what ffmpeg
// stored and decodes.

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "avi_input_plugin/reference_files.hpp"
#include "platform/module_handle.hpp"
#include "plugin_abi/second_generation_input_abi.hpp"
#include "support/beside_exe.hpp"

namespace {

namespace abi2 = kestrom::aviutl::plugins::abi2;
using kestrom::aviutl::plugins::platform::ModuleHandle;
using namespace avi_reference;

constexpr std::uint8_t kUntouched = 0xCD;
constexpr int kWidth = 160;
constexpr int kHeight = 120;

class AviInput2Dll : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_module = new ModuleHandle(ModuleHandle::Load(kestrom::aviutl::plugins::testing::BesideExe(L"avi_input.aui2")));
        ASSERT_TRUE(*s_module) << "avi_input.aui2 beside the test";
        auto get = s_module->Export<abi2::GetInputPluginTableFunc>(abi2::kGetInputPluginTableName);
        ASSERT_NE(get, nullptr);
        s_table = get();
        ASSERT_NE(s_table, nullptr);
    }
    static void TearDownTestSuite() {
        delete s_module;
        s_module = nullptr;
        s_table = nullptr;
    }
    void SetUp() override { ASSERT_NE(s_table, nullptr); }

    static abi2::INPUT_PLUGIN_TABLE* s_table;
    static ModuleHandle* s_module;
};

abi2::INPUT_PLUGIN_TABLE* AviInput2Dll::s_table = nullptr;
ModuleHandle* AviInput2Dll::s_module = nullptr;

// An open media file of the plug-in, closed at the end of the scope. The
// record is zeroed before the call, as a host does, and the formats are
// copied at once.
class OpenClip {
public:
    OpenClip(abi2::INPUT_PLUGIN_TABLE* table, const std::wstring& path) : _table(table) {
        _handle = table->func_open(path.c_str());
        if (!_handle) return;
        filled = table->func_info_get(_handle, &info) != 0;
        if (info.format) video.assign(reinterpret_cast<const std::uint8_t*>(info.format),
                                      reinterpret_cast<const std::uint8_t*>(info.format) + info.format_size);
        if (info.audio_format) audio.assign(reinterpret_cast<const std::uint8_t*>(info.audio_format),
                                            reinterpret_cast<const std::uint8_t*>(info.audio_format) +
                                                info.audio_format_size);
    }
    OpenClip(abi2::INPUT_PLUGIN_TABLE* table, const std::string& name) : OpenClip(table, DataPath(name)) {}
    ~OpenClip() {
        if (_handle) {
            EXPECT_NE(_table->func_close(_handle), 0);
        }
    }
    OpenClip(const OpenClip&) = delete;
    OpenClip& operator=(const OpenClip&) = delete;

    abi2::INPUT_HANDLE handle() const { return _handle; }
    const BITMAPINFOHEADER& Video() const { return *reinterpret_cast<const BITMAPINFOHEADER*>(video.data()); }
    const WAVEFORMATEX& Audio() const { return *reinterpret_cast<const WAVEFORMATEX*>(audio.data()); }

    // A frame into a buffer of exactly the declared size (pitch x rows, as a
    // host computes it), with one guard byte after it.
    std::vector<std::uint8_t> ReadFrame(int n, int* written) const {
        const BITMAPINFOHEADER& h = Video();
        const std::size_t bytes = std::size_t((h.biWidth * h.biBitCount + 31) / 32 * 4) * std::abs(h.biHeight);
        std::vector<std::uint8_t> buffer(bytes + 1, kUntouched);
        *written = _table->func_read_video(_handle, n, buffer.data());
        EXPECT_EQ(buffer.back(), kUntouched) << "nothing written past the frame";
        buffer.pop_back();
        return buffer;
    }

    // [start, start + length) in requests of `piece` samples.
    std::vector<std::uint8_t> ReadAudio(int start, int length, int piece) const {
        const int align = Audio().nBlockAlign;
        std::vector<std::uint8_t> all;
        for (int at = start; at < start + length; at += piece) {
            const int count = std::min(piece, start + length - at);
            std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count) * align + 1, kUntouched);
            const int got = _table->func_read_audio(_handle, at, count, buffer.data());
            EXPECT_GE(got, 0);
            EXPECT_LE(got, count);
            EXPECT_EQ(buffer.back(), kUntouched);
            all.insert(all.end(), buffer.begin(), buffer.begin() + std::max(got, 0) * align);
            if (got < count) break;
        }
        return all;
    }

    abi2::INPUT_INFO info{};
    bool filled = false;
    std::vector<std::uint8_t> video;
    std::vector<std::uint8_t> audio;

private:
    abi2::INPUT_PLUGIN_TABLE* _table;
    abi2::INPUT_HANDLE _handle = nullptr;
};

std::vector<std::int16_t> AsS16(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// ---------------------------------------------------------------------------

TEST_F(AviInput2Dll, TableDescribesAnAviReaderOfVideoAndAudioInUtf16) {
    EXPECT_EQ(s_table->flag, abi2::kInputPluginVideo | abi2::kInputPluginAudio) << "neither concurrent nor tracks";
    EXPECT_STREQ(s_table->name, L"AVI File Reader");
    const wchar_t kFilter[] = L"AVI File (*.avi)\0*.avi\0";
    EXPECT_EQ(std::wmemcmp(s_table->filefilter, kFilter, std::size(kFilter)), 0) << "both texts and the empty one";
    ASSERT_NE(s_table->information, nullptr);
    EXPECT_NE(std::wstring(s_table->information).find(L"version"), std::wstring::npos);
    EXPECT_NE(s_table->func_open, nullptr);
    EXPECT_NE(s_table->func_close, nullptr);
    EXPECT_NE(s_table->func_info_get, nullptr);
    EXPECT_NE(s_table->func_read_video, nullptr);
    EXPECT_NE(s_table->func_read_audio, nullptr);
    EXPECT_EQ(s_table->func_config, nullptr);
    EXPECT_EQ(s_table->func_set_track, nullptr);
    EXPECT_EQ(s_table->func_time_to_frame, nullptr);
}

TEST_F(AviInput2Dll, RefusesWhatIsNotAnAviItReads) {
    EXPECT_EQ(s_table->func_open(nullptr), nullptr);
    EXPECT_EQ(s_table->func_open(DataPath("no_such_file.avi").c_str()), nullptr);
    EXPECT_EQ(s_table->func_open(DataPath("alaw8.audio.s16").c_str()), nullptr) << "raw samples, no RIFF";
    EXPECT_EQ(s_table->func_close(nullptr), 0);
    abi2::INPUT_INFO info{};
    EXPECT_EQ(s_table->func_info_get(nullptr, &info), 0);
}

// The path reaches the file as UTF-16, whatever the ANSI code page holds.
TEST_F(AviInput2Dll, OpensAFileWithAJapaneseName) {
    const std::filesystem::path copy = std::filesystem::temp_directory_path() /
                                       (L"kestrom_\u52d5\u753b_" + std::to_wstring(::GetCurrentProcessId()) + L".avi");
    std::filesystem::copy_file(std::filesystem::path(DataPath("bgr24_pcm8.avi")), copy,
                               std::filesystem::copy_options::overwrite_existing);
    {
        OpenClip open(s_table, copy.wstring());
        ASSERT_NE(open.handle(), nullptr);
        EXPECT_TRUE(open.filled);
        EXPECT_EQ(open.info.n, 10);
    }
    std::filesystem::remove(copy);
}

// Cinepak is not a format the host takes: the plug-in decodes it through
// the system's decompressor (Wine's own) to bottom-up RGB. Both decoders
// turn Cinepak's Y, U, V into RGB by the codec's own integer formula, so
// they agree to a unit or two of rounding; a wrong row order, a shifted or
// stale frame differs by tens to hundreds on the test pattern.
TEST_F(AviInput2Dll, CinepakFramesComeDecodedInAnyOrderAsFfmpegDecodesThem) {
    const Bytes reference = ReadFile("cinepak_ima48.bgra");
    ASSERT_EQ(reference.size(), std::size_t{kWidth} * kHeight * 4 * 10);
    OpenClip open(s_table, std::string("cinepak_ima48.avi"));
    ASSERT_NE(open.handle(), nullptr);
    ASSERT_TRUE(open.filled);
    EXPECT_EQ(open.info.flag, abi2::kInputInfoVideo | abi2::kInputInfoAudio);
    EXPECT_EQ(open.info.rate, 10);
    EXPECT_EQ(open.info.scale, 1);
    EXPECT_EQ(open.info.n, 10);
    ASSERT_EQ(open.info.format_size, 40);
    const BITMAPINFOHEADER& h = open.Video();
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
    ASSERT_TRUE(h.biBitCount == 24 || h.biBitCount == 32) << h.biBitCount;
    EXPECT_EQ(h.biWidth, kWidth);
    EXPECT_EQ(h.biHeight, kHeight) << "bottom row first";
    const int pixel = h.biBitCount / 8;
    const int pitch = (kWidth * pixel + 3) / 4 * 4;

    // In order, then backwards and repeated: each read decodes forward from
    // the nearest key frame, or answers from the frame kept.
    int worst = 0;
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 3, 8, 8, 0, 6}) {
        int written = 0;
        const std::vector<std::uint8_t> frame = open.ReadFrame(n, &written);
        ASSERT_EQ(written, pitch * kHeight) << "frame " << n;
        const std::uint8_t* expected = reference.data() + std::size_t{kWidth} * kHeight * 4 * n;
        int largest = 0;
        for (int y = 0; y < kHeight; ++y) {
            const std::uint8_t* row = frame.data() + std::size_t(kHeight - 1 - y) * pitch;
            for (int x = 0; x < kWidth; ++x) {
                for (int c = 0; c < 3; ++c) {
                    largest = std::max(largest, std::abs(row[x * pixel + c] - expected[(y * kWidth + x) * 4 + c]));
                }
                if (pixel == 4) {
                    ASSERT_EQ(row[x * 4 + 3], 255) << "opaque: the decompressor's fourth byte is not alpha";
                }
            }
        }
        worst = std::max(worst, largest);
        EXPECT_LE(largest, 2) << "frame " << n;
    }
    std::printf("Cinepak against ffmpeg: max |difference| %d\n", worst);

    int written = -1;
    open.ReadFrame(10, &written);
    EXPECT_EQ(written, 0) << "past the end";
    EXPECT_EQ(s_table->func_read_video(open.handle(), -1, nullptr), 0);
}

// Raw 24-bit frames are a format the host takes: each chunk comes as stored,
// top row first as the file has it (negative height).
TEST_F(AviInput2Dll, RawRgbFramesPassAsStored) {
    const std::vector<StoredPacket> packets = ReadFrameCrc("bgr24_pcm8.video.framecrc");
    ASSERT_EQ(packets.size(), 10u);
    OpenClip open(s_table, std::string("bgr24_pcm8.avi"));
    ASSERT_TRUE(open.filled);
    const BITMAPINFOHEADER& h = open.Video();
    EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biWidth, kWidth);
    EXPECT_EQ(h.biHeight, -kHeight);
    EXPECT_EQ(h.biSizeImage, static_cast<DWORD>(kWidth * 3 * kHeight));
    for (int n : {0, 9, 4, 4}) {
        int written = 0;
        const std::vector<std::uint8_t> frame = open.ReadFrame(n, &written);
        ASSERT_EQ(written, static_cast<int>(packets[n].size));
        EXPECT_EQ(Adler32(frame.data(), written), packets[n].adler32) << "frame " << n;
    }
}

// Uncompressed frames of depths the host cannot take come as 24-bit RGB in
// the file's row order (ffmpeg stores them top-down), with each row padded
// (width 162: 486 bytes to 488). A palette gives exactly ffmpeg's colours;
// 5-bit channels widen by repeating their top bits, as ffmpeg does too.
TEST_F(AviInput2Dll, PaletteAndSixteenBitFramesComeAsTwentyFourBitRgb) {
    constexpr int kDibWidth = 162;
    constexpr int kPitch = 488;
    for (const std::string name : {"dib_pal8", "dib_rgb555le"}) {
        const Bytes reference = ReadFile(name + ".bgr24");
        ASSERT_EQ(reference.size(), std::size_t{kDibWidth} * 3 * kHeight * 10) << name;
        OpenClip open(s_table, name + ".avi");
        ASSERT_TRUE(open.filled) << name;
        const BITMAPINFOHEADER& h = open.Video();
        EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
        EXPECT_EQ(h.biBitCount, 24);
        EXPECT_EQ(h.biWidth, kDibWidth);
        EXPECT_EQ(h.biHeight, -kHeight) << "top-down as stored";
        EXPECT_EQ(h.biSizeImage, static_cast<DWORD>(kPitch * kHeight));
        int worst = 0;
        for (int n : {0, 7, 3}) {
            int written = 0;
            const std::vector<std::uint8_t> frame = open.ReadFrame(n, &written);
            ASSERT_EQ(written, kPitch * kHeight) << name << " frame " << n;
            for (int y = 0; y < kHeight; ++y) {
                const std::uint8_t* expected = reference.data() + std::size_t(n) * kDibWidth * 3 * kHeight +
                                               std::size_t(y) * kDibWidth * 3;
                for (int i = 0; i < kDibWidth * 3; ++i) {
                    worst = std::max(worst, std::abs(frame[std::size_t(y) * kPitch + i] - expected[i]));
                }
                EXPECT_EQ(frame[std::size_t(y) * kPitch + kDibWidth * 3], 0) << "padding";
            }
        }
        std::printf("%s against ffmpeg: max |difference| %d\n", name.c_str(), worst);
        EXPECT_EQ(worst, 0) << name;
    }
}

TEST_F(AviInput2Dll, AnAudioOnlyFileDeclaresNoVideo) {
    OpenClip open(s_table, std::string("msadpcm44.avi"));
    ASSERT_TRUE(open.filled);
    EXPECT_EQ(open.info.flag, abi2::kInputInfoAudio);
    EXPECT_EQ(open.info.format, nullptr) << "left as the host zeroed it";
    EXPECT_EQ(open.info.n, 0);
    std::vector<std::uint8_t> buffer(64);
    EXPECT_EQ(s_table->func_read_video(open.handle(), 0, buffer.data()), 0);
}

// ---------------------------------------------------------------------------
// Audio comes as 16-bit PCM of the stream's rate and channels: 8-bit PCM
// widened exactly, the rest decoded by the system's ACM codecs.

struct AudioClip {
    const char* name;
    const char* reference;  // ffmpeg's decode to 16 bits, or (8-bit PCM) the stored bytes
    int channels;
    int rate;
    bool widenedFromU8;
    int maxDifference;      // 0 for exact; see the first-generation test on IMA ADPCM
    double rmsDifference;
};

class AudioClips : public AviInput2Dll, public testing::WithParamInterface<AudioClip> {};

TEST_P(AudioClips, DeliverPcm16ThatMatchesFfmpeg) {
    const AudioClip& clip = GetParam();
    const Bytes stored = ReadFile(clip.reference);
    ASSERT_FALSE(stored.empty());
    std::vector<std::uint8_t> reference;
    if (clip.widenedFromU8) {
        for (const std::uint8_t v : stored) {
            const auto s = static_cast<std::uint16_t>((v - 128) * 256);
            reference.push_back(static_cast<std::uint8_t>(s));
            reference.push_back(static_cast<std::uint8_t>(s >> 8));
        }
    } else {
        reference = stored;
    }
    OpenClip open(s_table, std::string(clip.name) + ".avi");
    ASSERT_TRUE(open.filled);
    ASSERT_EQ(open.info.audio_format_size, 18);
    const WAVEFORMATEX& format = open.Audio();
    EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format.nChannels, clip.channels);
    EXPECT_EQ(format.nSamplesPerSec, static_cast<DWORD>(clip.rate));
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.nBlockAlign, clip.channels * 2);
    EXPECT_EQ(format.nAvgBytesPerSec, static_cast<DWORD>(clip.rate * clip.channels * 2));
    EXPECT_EQ(format.cbSize, 0);
    ASSERT_EQ(std::size_t(open.info.audio_n) * format.nBlockAlign, reference.size());

    const std::vector<std::uint8_t> delivered = open.ReadAudio(0, open.info.audio_n, 777);
    ASSERT_EQ(delivered.size(), reference.size());
    if (clip.maxDifference == 0) {
        EXPECT_TRUE(delivered == reference) << "exact";
    } else {
        const std::vector<std::int16_t> ours = AsS16(delivered);
        const std::vector<std::int16_t> theirs = AsS16(reference);
        int largest = 0;
        double squares = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const int d = std::abs(ours[i] - theirs[i]);
            largest = std::max(largest, d);
            squares += double(d) * d;
        }
        EXPECT_LE(largest, clip.maxDifference);
        EXPECT_LE(std::sqrt(squares / ours.size()), clip.rmsDifference);
    }

    // A window anywhere reads as the same bytes; short at the end.
    const int count = open.info.audio_n;
    const int align = format.nBlockAlign;
    const std::vector<std::uint8_t> window = open.ReadAudio(1017, 1500, 1500);
    ASSERT_EQ(window.size(), 1500u * align);
    EXPECT_TRUE(std::equal(window.begin(), window.end(), delivered.begin() + 1017 * align));
    std::vector<std::uint8_t> buffer(100 * align, kUntouched);
    EXPECT_EQ(s_table->func_read_audio(open.handle(), count - 10, 100, buffer.data()), 10);
    EXPECT_EQ(buffer[10 * align], kUntouched);
    EXPECT_EQ(s_table->func_read_audio(open.handle(), count, 100, buffer.data()), 0);
    EXPECT_EQ(s_table->func_read_audio(open.handle(), -1, 100, buffer.data()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AudioClips,
    testing::Values(AudioClip{"bgr24_pcm8", "bgr24_pcm8.audio.raw", 1, 44100, true, 0, 0},
                    AudioClip{"alaw8", "alaw8.audio.s16", 1, 8000, false, 0, 0},
                    AudioClip{"mulaw22", "mulaw22.audio.s16", 2, 22050, false, 0, 0},
                    AudioClip{"msadpcm44", "msadpcm44.audio.s16", 2, 44100, false, 0, 0},
                    AudioClip{"cinepak_ima48", "cinepak_ima48.audio.s16", 2, 48000, false, 128, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// Audio deeper than 16 bits comes as 32-bit float, 16-bit audio of any
// channel count as 16-bit PCM, each sample for sample from what ffmpeg stored
// (as WAVE_FORMAT_EXTENSIBLE): 32-bit integers as v / 2^31, float as stored.
struct WideAudioClip {
    const char* name;
    int channels;
    int rate;
    std::uint16_t tag;
    int bits;
};

class WideAudioClips : public AviInput2Dll, public testing::WithParamInterface<WideAudioClip> {};

TEST_P(WideAudioClips, ComeAsFloatOr16BitPcmSampleForSample) {
    const WideAudioClip& clip = GetParam();
    const Bytes stored = ReadFile(std::string(clip.name) + ".audio.raw");
    ASSERT_FALSE(stored.empty());
    OpenClip open(s_table, std::string(clip.name) + ".avi");
    ASSERT_TRUE(open.filled);
    ASSERT_EQ(open.info.audio_format_size, 18);
    const WAVEFORMATEX& format = open.Audio();
    EXPECT_EQ(format.wFormatTag, clip.tag) << "a plain format record, not the extensible one";
    EXPECT_EQ(format.nChannels, clip.channels);
    EXPECT_EQ(format.nSamplesPerSec, static_cast<DWORD>(clip.rate));
    EXPECT_EQ(format.wBitsPerSample, clip.bits);
    EXPECT_EQ(format.nBlockAlign, clip.channels * clip.bits / 8);
    EXPECT_EQ(format.cbSize, 0);

    const std::vector<std::uint8_t> delivered = open.ReadAudio(0, open.info.audio_n, 1000);
    ASSERT_EQ(delivered.size(), stored.size()) << "as many samples as ffmpeg stored";
    if (std::string(clip.name) != "pcm_s32_44") {
        EXPECT_TRUE(delivered == stored) << "as stored";
        return;
    }
    for (std::size_t i = 0; i < stored.size(); i += 4) {
        std::int32_t value;
        float sample;
        std::memcpy(&value, stored.data() + i, 4);
        std::memcpy(&sample, delivered.data() + i, 4);
        ASSERT_EQ(sample, static_cast<float>(value / 2147483648.0)) << "sample " << i / 4;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WideAudioClips,
                         testing::Values(WideAudioClip{"pcm_s32_44", 2, 44100, WAVE_FORMAT_IEEE_FLOAT, 32},
                                         WideAudioClip{"pcm_f32_44", 2, 44100, WAVE_FORMAT_IEEE_FLOAT, 32},
                                         WideAudioClip{"pcm_s16_51", 6, 48000, WAVE_FORMAT_PCM, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
