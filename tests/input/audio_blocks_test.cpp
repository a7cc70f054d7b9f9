// Audio of first-generation plug-ins read in blocks of any sizes gives the
// samples of one read of the whole, for every common rate, through the
// system converter (16-bit PCM) and through the library's own conversion to
// 16-bit PCM first (IEEE float).

#include <gtest/gtest.h>

#include "support/audio_in_blocks.hpp"
#include "support/media_formats.hpp"
#include "support/test_hosting.hpp"
#include "support/test_input_dll.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using namespace kestrom::aviutl::plugins::testing;
using namespace kestrom::aviutl::plugins::testing::audio_blocks;

class AudioInBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(AudioInBlocks, GiveTheSamplesOfOneRead) {
    const BlockCase& c = GetParam();
    WAVEFORMATEX format = MakePcmFormat(c.rate, 1, c.isFloat ? 32 : 16);
    if (c.isFloat) format.wFormatTag = 3;  // WAVE_FORMAT_IEEE_FLOAT
    TestInputDll dll;
    DeclareAudio(dll.Control(), format, ToneBytes(c));
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"tone.tst"));
    ExpectBlocksLikeOnePiece(plugin, c);
}

INSTANTIATE_TEST_SUITE_P(Rates, AudioInBlocks, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
