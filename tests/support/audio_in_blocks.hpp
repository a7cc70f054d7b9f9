#pragma once

// Audio read in blocks of any sizes must give the samples of one read of
// the whole: the checks, for an InputPlugin whose open file holds one second
// of a 440 Hz mono tone (ToneBytes) at a common rate, whichever generation
// the plug-in is. No silence inserted at block ends, no source sample
// skipped between blocks, exact lengths, silence only past the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kestrom/aviutl/plugins/input_plugin.hpp"

namespace kestrom::aviutl::plugins::testing::audio_blocks {

using Samples = std::vector<std::int16_t>;  // interleaved left, right

inline constexpr double kAmplitude = 0.5;
inline constexpr std::uint32_t kRates[] = {8000, 11025, 22050, 32000, 44100, 48000, 88200, 96000, 192000};

struct BlockCase {
    std::uint32_t rate;
    bool isFloat;  // 32-bit IEEE float, else 16-bit PCM
};

inline std::vector<BlockCase> Cases() {
    std::vector<BlockCase> cases;
    for (std::uint32_t rate : kRates) {
        cases.push_back({rate, false});
        cases.push_back({rate, true});
    }
    return cases;
}

inline std::string NameOf(const BlockCase& c) { return std::to_string(c.rate) + (c.isFloat ? "Float" : "Pcm16"); }

// One second of the mono tone at `c.rate`, as the plug-in stores it.
inline std::vector<std::uint8_t> ToneBytes(const BlockCase& c) {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < c.rate; ++i) {
        const double x = kAmplitude * std::sin(2 * kPi * 440 * i / c.rate);
        if (c.isFloat) {
            const float f = static_cast<float>(x);
            std::uint8_t b[4];
            std::memcpy(b, &f, 4);
            bytes.insert(bytes.end(), b, b + 4);
        } else {
            const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(x * 32767)));
            bytes.push_back(static_cast<std::uint8_t>(v));
            bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    }
    return bytes;
}

// `count` samples at `start`, as 16-bit left/right pairs.
inline Samples Read(InputPlugin& plugin, int start, int count) {
    const InputPlugin::Buffer audio = plugin.ReadMediaFileAudio(start, count);
    EXPECT_NE(audio, nullptr) << start << " + " << count;
    Samples out(2 * static_cast<std::size_t>(count), 0);
    if (audio == nullptr) return out;
    EXPECT_GE(audio->size(), 4u * static_cast<std::size_t>(count));
    std::memcpy(out.data(), audio->data(), std::min(out.size() * 2, audio->size()));
    return out;
}

// [from, to) read in consecutive blocks of the sizes `next` gives.
template <typename Next>
Samples InBlocks(InputPlugin& plugin, int from, int to, Next next) {
    Samples all;
    for (int at = from; at < to;) {
        const int count = std::min(next(), to - at);
        const Samples block = Read(plugin, at, count);
        all.insert(all.end(), block.begin(), block.end());
        at += count;
    }
    return all;
}

// The most two reads of the same samples may differ: the converter's
// rounding; exact at 48 kHz, where nothing is converted.
inline int Bound(const BlockCase& c) { return c.rate == 48000 ? 0 : 1; }

// `got` (from sample `from`) against the one-piece read: at most `bound`
// apart, and no isolated all-zero sample frame inside the tone (a click: its
// neighbours far from zero, where the tone's own zero crossings have
// neighbours below 1000).
inline void ExpectLikeOnePiece(const Samples& whole, const Samples& got, int from, int bound, const std::string& what) {
    ASSERT_LE(got.size() + 2 * static_cast<std::size_t>(from), whole.size()) << what;
    int worst = 0;
    int worstAt = -1;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const int difference = std::abs(got[i] - whole[2 * static_cast<std::size_t>(from) + i]);
        if (difference > worst) {
            worst = difference;
            worstAt = static_cast<int>(i / 2) + from;
        }
    }
    int clicks = 0;
    for (std::size_t f = 1; f + 1 < got.size() / 2; ++f) {
        clicks += got[2 * f] == 0 && got[2 * f + 1] == 0 && std::abs(got[2 * f - 2]) > 2000 &&
                  std::abs(got[2 * f + 2]) > 2000;
    }
    EXPECT_LE(worst, bound) << what << ": largest difference at sample " << worstAt;
    EXPECT_EQ(clicks, 0) << what << ": isolated zero sample frames";
}

// Every block pattern an output job uses, and a few it does not.
inline void ExpectBlocksLikeOnePiece(InputPlugin& plugin, const BlockCase& c) {
    const int length = plugin.MediaFileInfo()->InputAudioSampleCount();
    ASSERT_EQ(length, 48000);
    const Samples whole = Read(plugin, 0, length);
    // The one piece is the reference only if it is the tone: loud
    // throughout, no click, the tone's energy.
    ExpectLikeOnePiece(whole, whole, 0, 0, "one piece");
    double energy = 0;
    for (std::int16_t v : whole) energy += double(v) * v;
    EXPECT_NEAR(std::sqrt(energy / static_cast<double>(whole.size())), kAmplitude * 32767 / std::sqrt(2.0), 600);

    // At 29.97 fps every output job asks for 1601 or 1602 samples a frame.
    std::int64_t frame = 0;
    const auto ntsc = [&] {
        const auto at = [](std::int64_t n) { return n * 48000 * 1001 / 30000; };
        ++frame;
        return static_cast<int>(at(frame) - at(frame - 1));
    };
    const int bound = Bound(c);
    ExpectLikeOnePiece(whole, InBlocks(plugin, 0, length, ntsc), 0, bound, "1601/1602 blocks");
    ExpectLikeOnePiece(whole, InBlocks(plugin, 0, length, [] { return 800; }), 0, bound, "800 blocks");
    std::mt19937 random(c.rate);
    ExpectLikeOnePiece(whole, InBlocks(plugin, 0, length, [&] { return 1 + static_cast<int>(random() % 3000); }), 0,
                       bound, "random blocks");
    ExpectLikeOnePiece(whole, InBlocks(plugin, 0, 3000, [] { return 1; }), 0, bound, "1-sample blocks");
    // A read that does not continue the one before starts afresh at the
    // right source position, and goes on from there.
    ExpectLikeOnePiece(whole, InBlocks(plugin, 31111, 40000, ntsc), 31111, bound, "from 31111 on");
    ExpectLikeOnePiece(whole, InBlocks(plugin, 12345, 13345, [] { return 7; }), 12345, bound, "back to 12345");

    // Past the end: silence, the read still its exact length.
    const Samples tail = Read(plugin, length - 100, 300);
    ExpectLikeOnePiece(whole, Samples(tail.begin(), tail.begin() + 200), length - 100, bound, "the last samples");
    EXPECT_TRUE(std::all_of(tail.begin() + 200, tail.end(), [](std::int16_t v) { return v == 0; }))
        << "sound past the end";
}

}  // namespace kestrom::aviutl::plugins::testing::audio_blocks
