// The AVI input plug-in (avi_input.aui) loaded with LoadLibraryW and driven
// through its table, on files ffmpeg made: what it declares and delivers is
// compared with what ffmpeg stored and decodes.

#include <windows.h>
#include <mmreg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/module_handle.hpp"
#include "plugin_abi/input_plugin_abi.hpp"
#include "reference_files.hpp"
#include "support/beside_exe.hpp"

namespace {

using kestrom::aviutl::plugins::abi::GetInputPluginTableFunc;
using kestrom::aviutl::plugins::abi::INPUT_HANDLE;
using kestrom::aviutl::plugins::abi::INPUT_INFO;
using kestrom::aviutl::plugins::abi::INPUT_PLUGIN_TABLE;
using kestrom::aviutl::plugins::platform::ModuleHandle;
using namespace avi_reference;

constexpr std::uint32_t kCinepak = 0x64697663;  // 'cvid'
constexpr std::uint8_t kUntouched = 0xCD;
constexpr std::uint32_t kRawImageSize = 160 * 3 * 120;

class AviInputDll : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_module = new ModuleHandle(ModuleHandle::Load(kestrom::aviutl::plugins::testing::BesideExe(L"avi_input.aui")));
        ASSERT_TRUE(*s_module) << "avi_input.aui beside the test";
        auto get = s_module->Export<GetInputPluginTableFunc>("GetInputPluginTable");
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

    static INPUT_PLUGIN_TABLE* s_table;
    static ModuleHandle* s_module;
};

INPUT_PLUGIN_TABLE* AviInputDll::s_table = nullptr;

// Offset 44 of the table: int (cdecl *)(handle, frame), non-zero for a key frame.
using KeyFrameFunc = int(KESTROM_CDECL*)(INPUT_HANDLE, int);
KeyFrameFunc KeyFrameEntry(const INPUT_PLUGIN_TABLE* table) {
    KeyFrameFunc entry = nullptr;
    std::memcpy(&entry, reinterpret_cast<const unsigned char*>(table) + 44, sizeof(entry));
    return entry;
}
ModuleHandle* AviInputDll::s_module = nullptr;

// An open media file of the plug-in, closed at the end of the scope.
class OpenClip {
public:
    OpenClip(INPUT_PLUGIN_TABLE* table, const std::string& name) : _table(table) {
        _handle = table->openFunc(AnsiDataPath(name).c_str());
        std::memset(&info, kUntouched, sizeof(info));
        if (_handle) filled = table->infoGetFunc(_handle, &info);
    }
    ~OpenClip() {
        if (_handle) {
            EXPECT_NE(_table->closeFunc(_handle), 0);
        }
    }
    OpenClip(const OpenClip&) = delete;
    OpenClip& operator=(const OpenClip&) = delete;

    INPUT_HANDLE handle() const { return _handle; }

    // Reads [start, start + length) in requests of `piece` samples, each
    // into a buffer of exactly the size a host gives it.
    std::vector<std::uint8_t> ReadAudio(int start, int length, int piece) const {
        const int align = info.audioFormat->nBlockAlign;
        std::vector<std::uint8_t> all;
        for (int at = start; at < start + length; at += piece) {
            const int count = std::min(piece, start + length - at);
            std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count) * align, kUntouched);
            const int got = _table->readAudioFunc(_handle, at, count, buffer.data());
            EXPECT_GE(got, 0);
            EXPECT_LE(got, count);
            all.insert(all.end(), buffer.begin(), buffer.begin() + std::max(got, 0) * align);
            if (got < count) break;
        }
        return all;
    }

    INPUT_INFO info{};
    int filled = 0;

private:
    INPUT_PLUGIN_TABLE* _table;
    INPUT_HANDLE _handle = nullptr;
};

std::vector<std::int16_t> AsS16(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// ---------------------------------------------------------------------------

TEST_F(AviInputDll, TableDescribesAnAviReaderOfVideoAndAudio) {
    EXPECT_EQ(s_table->typeFlags, 3);
    EXPECT_STREQ(s_table->pluginName, "AVI File Reader");
    const char kFilter[] = "AVI File (*.avi)\0*.avi\0";
    EXPECT_EQ(std::memcmp(s_table->fileFilter, kFilter, sizeof(kFilter)), 0) << "both texts and the empty one";
    EXPECT_NE(std::string(s_table->pluginInfo).find("version"), std::string::npos);
    EXPECT_NE(s_table->openFunc, nullptr);
    EXPECT_NE(s_table->closeFunc, nullptr);
    EXPECT_NE(s_table->infoGetFunc, nullptr);
    EXPECT_NE(s_table->readVideoFunc, nullptr);
    EXPECT_NE(s_table->readAudioFunc, nullptr);
    EXPECT_EQ(s_table->configFunc, nullptr);
    EXPECT_NE(KeyFrameEntry(s_table), nullptr) << "offset 44: the key-frame query";
}

TEST_F(AviInputDll, RefusesWhatIsNotAnAviItReads) {
    EXPECT_EQ(s_table->openFunc(nullptr), nullptr);
    EXPECT_EQ(s_table->openFunc(AnsiDataPath("no_such_file.avi").c_str()), nullptr);
    EXPECT_EQ(s_table->openFunc(AnsiDataPath("alaw8.audio.s16").c_str()), nullptr) << "raw samples, no RIFF";
    EXPECT_EQ(s_table->closeFunc(nullptr), 0);
}

struct VideoClip {
    const char* name;
    std::uint32_t compression;
    std::int32_t height;  // ffmpeg stores raw frames top-down, negative height
    bool hasAudio;
};

class VideoClips : public AviInputDll, public testing::WithParamInterface<VideoClip> {};

TEST_P(VideoClips, DeclareTheStreamsOwnFormatAndDeliverEachChunkAsStored) {
    const VideoClip& clip = GetParam();
    const std::vector<StoredPacket> packets = ReadFrameCrc(std::string(clip.name) + ".video.framecrc");
    ASSERT_EQ(packets.size(), 10u) << "ffmpeg's view of the file";
    OpenClip open(s_table, std::string(clip.name) + ".avi");
    ASSERT_NE(open.handle(), nullptr);
    ASSERT_NE(open.filled, 0);
    const INPUT_INFO& info = open.info;

    EXPECT_EQ(info.typeFlags, clip.hasAudio ? 3 : 1);
    EXPECT_EQ(info.frameRateBase, 10);
    EXPECT_EQ(info.frameRateScale, 1);
    EXPECT_EQ(info.frameCount, 10);
    EXPECT_EQ(info.codecHandler, 0u) << "biCompression names the codec";
    ASSERT_NE(info.imageFormat, nullptr);
    EXPECT_EQ(info.imageFormatSize, 40);
    EXPECT_EQ(info.imageFormat->biSize, 40u);
    EXPECT_EQ(info.imageFormat->biWidth, 160);
    EXPECT_EQ(info.imageFormat->biHeight, clip.height) << "as the file has it";
    EXPECT_EQ(info.imageFormat->biBitCount, 24);
    EXPECT_EQ(info.imageFormat->biCompression, clip.compression);
    std::uint32_t largest = 0;
    for (const StoredPacket& p : packets) largest = std::max(largest, p.size);
    EXPECT_EQ(info.imageFormat->biSizeImage, clip.compression != 0 ? largest : kRawImageSize)
        << "before the first read: the largest chunk";

    // The room a host gives a raw frame: 6 bytes a pixel.
    std::vector<std::uint8_t> buffer(160 * 6 * 120);
    for (int n : {0, 1, 5, 9, 3, 0}) {  // out of order too: each read stands alone
        std::fill(buffer.begin(), buffer.end(), kUntouched);
        const int size = s_table->readVideoFunc(open.handle(), n, buffer.data());
        ASSERT_EQ(size, static_cast<int>(packets[n].size)) << "frame " << n;
        EXPECT_EQ(Adler32(buffer.data(), size), packets[n].adler32) << "frame " << n;
        EXPECT_EQ(buffer[size], kUntouched) << "nothing written past the chunk";
        // A decompressor reads biSizeImage bytes: for compressed frames it is
        // the chunk just delivered; raw frames keep the file's value.
        EXPECT_EQ(info.imageFormat->biSizeImage, clip.compression != 0 ? packets[n].size : kRawImageSize);
    }
    EXPECT_EQ(s_table->readVideoFunc(open.handle(), 10, buffer.data()), 0);
    EXPECT_EQ(s_table->readVideoFunc(open.handle(), -1, buffer.data()), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, VideoClips,
                         testing::Values(VideoClip{"cinepak_ima48", kCinepak, 120, true},
                                         VideoClip{"bgr24_pcm8", 0, -120, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Key frames as the index marks them: ffmpeg's mpeg4 with a key frame every
// 5 frames, compared with ffmpeg's own packet flags; every frame of
// uncompressed video is a key frame.
TEST_F(AviInputDll, TheKeyFrameEntryAnswersFromTheIndex) {
    const KeyFrameFunc isKey = KeyFrameEntry(s_table);
    ASSERT_NE(isKey, nullptr);
    const std::vector<StoredPacket> packets = ReadFrameCrc("mpeg4_gop5.video.framecrc");
    ASSERT_EQ(packets.size(), 10u);
    OpenClip open(s_table, "mpeg4_gop5.avi");
    ASSERT_NE(open.filled, 0);
    int keys = 0;
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(isKey(open.handle(), n) != 0, packets[n].keyFrame) << "frame " << n;
        keys += packets[n].keyFrame ? 1 : 0;
    }
    EXPECT_EQ(keys, 2) << "ffmpeg's view: frames 0 and 5";
    EXPECT_EQ(isKey(open.handle(), 10), 0);
    EXPECT_EQ(isKey(open.handle(), -1), 0);
    EXPECT_EQ(isKey(nullptr, 0), 0);

    OpenClip raw(s_table, "bgr24_pcm8.avi");
    ASSERT_NE(raw.filled, 0);
    for (int n = 0; n < 10; ++n) EXPECT_NE(isKey(raw.handle(), n), 0) << "frame " << n;
    OpenClip audioOnly(s_table, "msadpcm44.avi");
    EXPECT_EQ(isKey(audioOnly.handle(), 0), 0);
}

TEST_F(AviInputDll, AnAudioOnlyFileLeavesTheVideoMembersAlone) {
    OpenClip open(s_table, "msadpcm44.avi");
    ASSERT_NE(open.filled, 0);
    EXPECT_EQ(open.info.typeFlags, 2);
    std::uint8_t untouched[sizeof(void*)];
    std::memset(untouched, kUntouched, sizeof(untouched));
    EXPECT_EQ(std::memcmp(&open.info.imageFormat, untouched, sizeof(void*)), 0);
    EXPECT_EQ(open.info.frameCount, static_cast<std::int32_t>(0xCDCDCDCD));
    std::vector<std::uint8_t> buffer(64);
    EXPECT_EQ(s_table->readVideoFunc(open.handle(), 0, buffer.data()), 0);
}

TEST_F(AviInputDll, AudioWithoutExactPositionsIsLeftOutAndTheVideoStillOpens) {
    OpenClip open(s_table, "bgr24_mp2.avi");
    ASSERT_NE(open.filled, 0);
    EXPECT_EQ(open.info.typeFlags, 1) << "MPEG audio is not declared";
    EXPECT_EQ(open.info.frameCount, 10);
    ASSERT_NE(open.info.imageFormat, nullptr);
    EXPECT_EQ(open.info.imageFormat->biWidth, 32);
    std::vector<std::uint8_t> buffer(64);
    EXPECT_EQ(s_table->readAudioFunc(open.handle(), 0, 10, buffer.data()), 0);
}

// A file cut short, as a copy that stopped half-way leaves it.
TEST_F(AviInputDll, RefusesATruncatedFile) {
    const Bytes whole = ReadFile("cinepak_ima48.avi");
    ASSERT_FALSE(whole.empty());
    char folder[MAX_PATH];
    ASSERT_NE(::GetTempPathA(MAX_PATH, folder), 0u);
    const std::string path = std::string(folder) + "kestrom_avi_cut_" + std::to_string(::GetCurrentProcessId()) + ".avi";
    for (const std::size_t size : {whole.size() - 1, whole.size() / 2, std::size_t{100}}) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(size));
        }
        const INPUT_HANDLE handle = s_table->openFunc(path.c_str());
        EXPECT_EQ(handle, nullptr) << "cut to " << size << " bytes";
        if (handle) s_table->closeFunc(handle);
    }
    ::DeleteFileA(path.c_str());
}

// The same file with its idx1 removed (cut off the end, the RIFF size
// mended) reads the same, found by a scan of its movi list.
TEST_F(AviInputDll, AFileWithoutIdx1ReadsTheSame) {
    Bytes bytes = ReadFile("cinepak_ima48.avi");
    ASSERT_GT(bytes.size(), 8u);
    std::size_t idx1 = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | bytes[at + 7] << 24;
        if (std::memcmp(&bytes[at], "idx1", 4) == 0) idx1 = at;
        at += 8 + size + (size & 1);
    }
    ASSERT_NE(idx1, 0u);
    ASSERT_GE(bytes.size() - idx1, 8u);
    bytes.resize(idx1);
    const std::uint32_t riffSize = static_cast<std::uint32_t>(bytes.size() - 8);
    std::memcpy(&bytes[4], &riffSize, 4);
    char folder[MAX_PATH];
    ASSERT_NE(::GetTempPathA(MAX_PATH, folder), 0u);
    const std::string path = std::string(folder) + "kestrom_avi_noidx1_" + std::to_string(::GetCurrentProcessId()) + ".avi";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::vector<StoredPacket> packets = ReadFrameCrc("cinepak_ima48.video.framecrc");
    OpenClip whole(s_table, "cinepak_ima48.avi");
    const INPUT_HANDLE handle = s_table->openFunc(path.c_str());
    ASSERT_NE(handle, nullptr);
    INPUT_INFO info{};
    ASSERT_NE(s_table->infoGetFunc(handle, &info), 0);
    EXPECT_EQ(info.frameCount, 10);
    std::vector<std::uint8_t> buffer(160 * 6 * 120);
    for (int n = 0; n < 10; ++n) {
        const int size = s_table->readVideoFunc(handle, n, buffer.data());
        ASSERT_EQ(size, static_cast<int>(packets[n].size)) << n;
        EXPECT_EQ(Adler32(buffer.data(), size), packets[n].adler32) << n;
    }
    ASSERT_EQ(info.audioSampleCount, whole.info.audioSampleCount);
    const int count = info.audioSampleCount;
    std::vector<std::uint8_t> ours(static_cast<std::size_t>(count) * 4);
    EXPECT_EQ(s_table->readAudioFunc(handle, 0, count, ours.data()), count);
    EXPECT_TRUE(ours == whole.ReadAudio(0, count, count));
    s_table->closeFunc(handle);
    ::DeleteFileA(path.c_str());
}

// ---------------------------------------------------------------------------
// Audio. Every stream is declared as PCM of its own rate and channel count:
// PCM as stored, the others decoded to 16 bits by the system's ACM codecs.

struct AudioClip {
    const char* name;
    const char* reference;   // ffmpeg's copy (PCM) or decode (the others)
    int channels;
    int rate;
    int bits;
    // Largest sample difference allowed against ffmpeg's decode, and RMS
    // difference; 0 for exact.
    int maxDifference;
    double rmsDifference;
};

// PCM is copied, and G.711 and MS ADPCM decoding is integer arithmetic that
// every decoder does alike: exact. ffmpeg's IMA ADPCM decoder computes a
// step's difference as ((2 x code + 1) x step) >> 3 in one go, where the
// classic decoder (Wine's) adds step >> 3, step >> 2, ... one by one; the
// truncations differ by a few units a sample and the predictor carries them
// on until the next block header resets it. Measured here: at most 32, RMS
// 6.8. The bound (128, 0.4% of full scale; RMS 16) is far below what a real
// fault gives - a wrong nibble order, block boundary or channel order makes
// differences in the thousands.

class AudioClips : public AviInputDll, public testing::WithParamInterface<AudioClip> {};

TEST_P(AudioClips, DeliverPcmThatMatchesFfmpeg) {
    const AudioClip& clip = GetParam();
    const std::vector<std::uint8_t> reference = ReadFile(clip.reference);
    ASSERT_FALSE(reference.empty());
    OpenClip open(s_table, std::string(clip.name) + ".avi");
    ASSERT_NE(open.filled, 0);
    const WAVEFORMATEX* format = open.info.audioFormat;
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format->nChannels, clip.channels);
    EXPECT_EQ(format->nSamplesPerSec, static_cast<DWORD>(clip.rate));
    EXPECT_EQ(format->wBitsPerSample, clip.bits);
    EXPECT_EQ(format->nBlockAlign, clip.channels * clip.bits / 8);
    EXPECT_EQ(format->nAvgBytesPerSec, static_cast<DWORD>(clip.rate * format->nBlockAlign));
    const int align = format->nBlockAlign;
    ASSERT_EQ(open.info.audioSampleCount * align, static_cast<int>(reference.size()))
        << "as many samples as ffmpeg finds";

    // Requests of an odd size cross every block boundary somewhere.
    const std::vector<std::uint8_t> delivered = open.ReadAudio(0, open.info.audioSampleCount, 777);
    ASSERT_EQ(delivered.size(), reference.size());
    if (clip.maxDifference == 0) {
        EXPECT_TRUE(delivered == reference) << "exact";
        return;
    }
    const std::vector<std::int16_t> ours = AsS16(delivered);
    const std::vector<std::int16_t> theirs = AsS16(reference);
    int maxDifference = 0;
    double squares = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const int d = std::abs(ours[i] - theirs[i]);
        maxDifference = std::max(maxDifference, d);
        squares += double(d) * d;
    }
    const double rms = std::sqrt(squares / ours.size());
    std::printf("%s: max |difference| %d, RMS difference %.3f (of 32768)\n", clip.name, maxDifference, rms);
    EXPECT_LE(maxDifference, clip.maxDifference);
    EXPECT_LE(rms, clip.rmsDifference);
}

TEST_P(AudioClips, ReadsDependOnTheirPositionOnlyAndStopAtTheEnd) {
    OpenClip open(s_table, std::string(GetParam().name) + ".avi");
    ASSERT_NE(open.filled, 0);
    const int count = open.info.audioSampleCount;
    const int align = open.info.audioFormat->nBlockAlign;
    const std::vector<std::uint8_t> whole = open.ReadAudio(0, count, count);
    ASSERT_EQ(whole.size(), static_cast<std::size_t>(count) * align);

    for (const int start : {count - 1, 1017, 1, count / 2, 0, 2023}) {
        const int length = std::min(1500, count - start);
        const std::vector<std::uint8_t> window = open.ReadAudio(start, length, length);
        ASSERT_EQ(window.size(), static_cast<std::size_t>(length) * align) << start;
        EXPECT_TRUE(std::equal(window.begin(), window.end(), whole.begin() + std::size_t(start) * align)) << start;
    }

    std::vector<std::uint8_t> buffer(100 * align, kUntouched);
    EXPECT_EQ(s_table->readAudioFunc(open.handle(), count - 10, 100, buffer.data()), 10) << "short at the end";
    EXPECT_EQ(buffer[10 * align], kUntouched);
    EXPECT_EQ(s_table->readAudioFunc(open.handle(), count, 100, buffer.data()), 0);
    EXPECT_EQ(s_table->readAudioFunc(open.handle(), -1, 100, buffer.data()), 0);
    EXPECT_EQ(s_table->readAudioFunc(open.handle(), 0, 0, buffer.data()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AudioClips,
    testing::Values(AudioClip{"bgr24_pcm8", "bgr24_pcm8.audio.raw", 1, 44100, 8, 0, 0},
                    AudioClip{"alaw8", "alaw8.audio.s16", 1, 8000, 16, 0, 0},
                    AudioClip{"mulaw22", "mulaw22.audio.s16", 2, 22050, 16, 0, 0},
                    AudioClip{"msadpcm44", "msadpcm44.audio.s16", 2, 44100, 16, 0, 0},
                    AudioClip{"cinepak_ima48", "cinepak_ima48.audio.s16", 2, 48000, 16, 128, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Audio the system converter refuses: integer PCM deeper than 16 bits, IEEE
// float, more than two channels, which ffmpeg stores as
// WAVE_FORMAT_EXTENSIBLE. The plug-in declares the stream's own format and
// delivers its bytes as stored; the host converts them.

struct StoredAudioClip {
    const char* name;
    int channels;
    int rate;
    int bits;
    std::uint32_t channelMask;
    std::uint32_t subFormat;  // 1 PCM, 3 IEEE float
};

class StoredAudioClips : public AviInputDll, public testing::WithParamInterface<StoredAudioClip> {};

TEST_P(StoredAudioClips, DeclareTheStreamsExtensibleFormatAndDeliverItsBytes) {
    const StoredAudioClip& clip = GetParam();
    const std::vector<std::uint8_t> reference = ReadFile(std::string(clip.name) + ".audio.raw");
    ASSERT_FALSE(reference.empty());
    OpenClip open(s_table, std::string(clip.name) + ".avi");
    ASSERT_NE(open.filled, 0);
    const WAVEFORMATEX* format = open.info.audioFormat;
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(format->nChannels, clip.channels);
    EXPECT_EQ(format->nSamplesPerSec, static_cast<DWORD>(clip.rate));
    EXPECT_EQ(format->wBitsPerSample, clip.bits);
    EXPECT_EQ(format->nBlockAlign, clip.channels * clip.bits / 8);
    ASSERT_GE(format->cbSize, 22);
    const auto* extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format);
    EXPECT_EQ(extensible->dwChannelMask, clip.channelMask);
    EXPECT_EQ(extensible->SubFormat.Data1, clip.subFormat);
    const int align = format->nBlockAlign;
    ASSERT_EQ(open.info.audioSampleCount * align, static_cast<int>(reference.size()))
        << "as many samples as ffmpeg finds";

    EXPECT_TRUE(open.ReadAudio(0, open.info.audioSampleCount, 777) == reference) << "as stored";
    const int start = open.info.audioSampleCount / 3;
    const std::vector<std::uint8_t> window = open.ReadAudio(start, 1500, 1500);
    ASSERT_EQ(window.size(), 1500u * align);
    EXPECT_TRUE(std::equal(window.begin(), window.end(), reference.begin() + std::size_t(start) * align));
}

INSTANTIATE_TEST_SUITE_P(Files, StoredAudioClips,
                         testing::Values(StoredAudioClip{"pcm_s32_44", 2, 44100, 32, 0x3, 1},
                                         StoredAudioClip{"pcm_f32_44", 2, 44100, 32, 0x3, 3},
                                         StoredAudioClip{"pcm_s16_51", 6, 48000, 16, 0x3F, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
