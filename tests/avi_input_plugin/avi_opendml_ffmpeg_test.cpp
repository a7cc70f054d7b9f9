// An OpenDML AVI of 1.1 GB that Debian's ffmpeg wrote (RIFF 'AVIX' parts,
// 'indx' super and 'ix##' standard indexes, idx1 for the first part), read
// through the AVI input plug-in and compared with ffmpeg's own reading of
// it: every stored frame with its key flag, every audio sample. Then its
// idx1 and both super indexes are taken out (renamed to JUNK in place) and
// the file must read the same through a scan of its movi lists.
//
// Run by opendml_ffmpeg_test.sh, which makes the files in the current
// folder and removes them afterwards.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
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
using avi_reference::StoredPacket;

using KeyFrameFunc = int(KESTROM_CDECL*)(INPUT_HANDLE, int);

// Adler-32 from `start` (0 as ffmpeg's framecrc has it, 1 for its crc
// muxer), the modulo taken once per 5552 bytes as zlib does.
std::uint32_t Adler32(std::uint32_t start, const std::uint8_t* data, std::size_t size) {
    std::uint32_t a = start & 0xFFFF, b = start >> 16;
    while (size > 0) {
        const std::size_t n = std::min<std::size_t>(size, 5552);
        for (std::size_t i = 0; i < n; ++i) {
            a += data[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
        data += n;
        size -= n;
    }
    return b << 16 | a;
}

std::string FirstLine(const char* name) {
    std::ifstream in(name);
    std::string line;
    std::getline(in, line);
    return line;
}

std::vector<StoredPacket> ReadFrameCrc(const char* name) {
    std::vector<StoredPacket> packets;
    std::ifstream in(name);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> parts;
        for (std::size_t at = 0; at != std::string::npos;) {
            const std::size_t comma = line.find(',', at);
            parts.push_back(line.substr(at, comma == std::string::npos ? comma : comma - at));
            at = comma == std::string::npos ? comma : comma + 1;
        }
        if (parts.size() < 6) continue;
        packets.push_back({static_cast<std::uint32_t>(std::stoul(parts[4])),
                           static_cast<std::uint32_t>(std::stoul(parts[5], nullptr, 16)),
                           parts.size() < 7 || parts[6].find("F=0x0") == std::string::npos});
    }
    return packets;
}

class FfmpegOpenDml : public testing::Test {
protected:
    void SetUp() override {
        _module = ModuleHandle::Load(kestrom::aviutl::plugins::testing::BesideExe(L"avi_input.aui"));
        ASSERT_TRUE(_module);
        _table = _module.Export<GetInputPluginTableFunc>("GetInputPluginTable")();
        ASSERT_NE(_table, nullptr);
        std::memcpy(&_isKey, reinterpret_cast<const unsigned char*>(_table) + 44, sizeof(_isKey));
        ASSERT_NE(_isKey, nullptr);
    }

    // Reads the whole file through the plug-in and compares it with ffmpeg.
    // `scanned`: key frames are then known for frame 0 only.
    void ReadAndCompare(bool scanned) {
        const std::vector<StoredPacket> packets = ReadFrameCrc("big.video.framecrc");
        ASSERT_EQ(packets.size(), 2900u) << "ffmpeg's view";
        const INPUT_HANDLE handle = _table->openFunc("big.avi");
        ASSERT_NE(handle, nullptr);
        INPUT_INFO info{};
        ASSERT_NE(_table->infoGetFunc(handle, &info), 0);
        EXPECT_EQ(info.frameCount, 2900);
        EXPECT_EQ(info.frameRateBase, 2);
        EXPECT_EQ(info.frameRateScale, 1);

        std::vector<std::uint8_t> buffer(160 * 120 * 6);
        int mismatched = 0;
        for (int n = 0; n < info.frameCount && n < static_cast<int>(packets.size()); ++n) {
            const int size = _table->readVideoFunc(handle, n, buffer.data());
            if (size != static_cast<int>(packets[n].size) || Adler32(0, buffer.data(), size) != packets[n].adler32) {
                if (++mismatched < 5) ADD_FAILURE() << "frame " << n << ": " << size << " bytes";
            }
            const bool key = scanned ? n == 0 : packets[n].keyFrame;
            if ((_isKey(handle, n) != 0) != key && ++mismatched < 5) ADD_FAILURE() << "key flag of frame " << n;
        }
        EXPECT_EQ(mismatched, 0);

        ASSERT_NE(info.audioFormat, nullptr);
        EXPECT_EQ(info.audioFormat->nSamplesPerSec, 192000u);
        ASSERT_EQ(info.audioFormat->nBlockAlign, 4);
        EXPECT_EQ(std::to_string(info.audioSampleCount), FirstLine("big.audio.samples"));
        // All of it in one-second reads, against ffmpeg's checksum of all of it.
        std::vector<std::uint8_t> audio(192000 * 4);
        std::uint32_t adler = 1;
        for (int at = 0; at < info.audioSampleCount; at += 192000) {
            const int got = _table->readAudioFunc(handle, at, 192000, audio.data());
            ASSERT_EQ(got, std::min(192000, info.audioSampleCount - at)) << at;
            adler = Adler32(adler, audio.data(), static_cast<std::size_t>(got) * 4);
        }
        char crc[32];
        std::snprintf(crc, sizeof(crc), "CRC=0x%08x", adler);
        EXPECT_EQ(crc, FirstLine("big.audio.crc"));
        // A window in the last part, sample for sample.
        const avi_reference::Bytes window = [] {
            std::ifstream in("big.window.s16", std::ios::binary);
            return avi_reference::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }();
        ASSERT_EQ(window.size(), 48000u * 4);
        std::vector<std::uint8_t> ours(window.size());
        ASSERT_EQ(_table->readAudioFunc(handle, 268800000, 48000, ours.data()), 48000);
        EXPECT_TRUE(ours == window);
        EXPECT_NE(_table->closeFunc(handle), 0);
    }

    ModuleHandle _module;
    INPUT_PLUGIN_TABLE* _table = nullptr;
    KeyFrameFunc _isKey = nullptr;
};

// The top-level chunks of the first RIFF part and the stream lists, found
// by walking the file: where idx1 and each 'indx' lie.
std::vector<std::uint64_t> IndexChunkPositions(std::fstream& file) {
    auto u32 = [&](std::uint64_t at) {
        std::uint8_t b[4] = {};
        file.seekg(static_cast<std::streamoff>(at));
        file.read(reinterpret_cast<char*>(b), 4);
        return static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24);
    };
    auto tag = [&](std::uint64_t at) {
        const std::uint32_t v = u32(at);
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    std::vector<std::uint64_t> found;
    const std::uint64_t riffEnd = 8 + std::uint64_t{u32(4)};
    for (std::uint64_t at = 12; at + 8 <= riffEnd;) {
        const std::uint32_t size = u32(at + 4);
        if (tag(at) == "idx1") found.push_back(at);
        if (tag(at) == "LIST" && tag(at + 8) == "hdrl") {
            for (std::uint64_t s = at + 12; s + 8 <= at + 8 + size;) {
                const std::uint32_t ssize = u32(s + 4);
                if (tag(s) == "LIST" && tag(s + 8) == "strl") {
                    for (std::uint64_t c = s + 12; c + 8 <= s + 8 + ssize; c += 8 + u32(c + 4) + (u32(c + 4) & 1)) {
                        if (tag(c) == "indx") found.push_back(c);
                    }
                }
                s += 8 + ssize + (ssize & 1);
            }
        }
        at += 8 + size + (size & 1);
    }
    return found;
}

TEST_F(FfmpegOpenDml, ReadsFrameForFrameAndSampleForSampleWithAndWithoutItsIndexes) {
    {
        SCOPED_TRACE("as ffmpeg wrote it");
        ReadAndCompare(false);
    }
    {
        std::fstream file("big.avi", std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file);
        const std::vector<std::uint64_t> positions = IndexChunkPositions(file);
        ASSERT_EQ(positions.size(), 3u) << "two 'indx' and idx1";
        for (const std::uint64_t at : positions) {
            file.seekp(static_cast<std::streamoff>(at));
            file.write("JUNK", 4);
        }
        ASSERT_TRUE(file.flush());
    }
    SCOPED_TRACE("without idx1 and 'indx'");
    ReadAndCompare(true);
}

}  // namespace
