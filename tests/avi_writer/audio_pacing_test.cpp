// How much audio the AVI output plug-in writes after each video frame.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio_pacing.hpp"

namespace {

using kestrom::examples::avi_output::AudioPacer;

struct PacingCase {
    const char* name;
    std::uint32_t sampleRate, frameRate, frameScale, total;
    std::vector<std::uint32_t> frameEnds;  // what the first calls return
};

class AudioPacing : public testing::TestWithParam<PacingCase> {};

TEST_P(AudioPacing, EachFrameEndsAtTheSamplePlayingUntilItsEndRoundedDown) {
    const PacingCase& c = GetParam();
    AudioPacer pacer(c.sampleRate, c.frameRate, c.frameScale, c.total);
    std::vector<std::uint32_t> ends;
    for (std::size_t i = 0; i < c.frameEnds.size(); ++i) ends.push_back(pacer.NextFrameEnd());
    EXPECT_EQ(ends, c.frameEnds);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, AudioPacing,
    testing::Values(
        PacingCase{"Ntsc48k", 48000, 30000, 1001, 1u << 30, {1601, 3203, 4804, 6406, 8008}},
        PacingCase{"Film44k1", 44100, 24000, 1001, 1u << 30, {1839, 3678, 5518, 7357, 9196}},
        PacingCase{"Whole", 44100, 30, 1, 1u << 30, {1470, 2940, 4410}},
        PacingCase{"StopsAtTotal", 48000, 1, 1, 100000, {48000, 96000, 100000, 100000}},
        // 4e9 Hz at 3/7 fps: 12e9 samples a frame, past 32 bits in one step.
        PacingCase{"NoOverflow", 4000000000u, 7, 3, 0xFFFFFFFFu, {1714285714, 3428571428u, 0xFFFFFFFFu}},
        PacingCase{"NoAudio", 48000, 30, 1, 0, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
