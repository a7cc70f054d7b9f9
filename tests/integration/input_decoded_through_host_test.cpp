// The decoded path through a host process (32-bit build: the AVI input
// plug-in and Wine's MS Video 1 and Cinepak decompressors in host32): the
// host leaves the decompressor's picture in shared memory and the caller's
// side converts it, so every frame must be the same bytes as in process,
// also when reads jump, repeat a frame, or an audio read between two frames
// grows the shared section (the next delta frame builds on the picture the
// host kept through it). Audio read beside it must match too.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avi_input_plugin/reference_files.hpp"
#include "kestrom/aviutl/plugins/input_plugin.hpp"
#include "support/beside_exe.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using kestrom::aviutl::plugins::testing::BesideExe;

class DecodedThroughAHost : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (sizeof(void*) == 8) GTEST_SKIP() << "the first generation decodes in process in the 32-bit build only";
        const std::wstring plugin = BesideExe(L"avi_input.aui");
        PluginHostOptions hosted;
        hosted.hosting = PluginHosting::OutOfProcess;
        local = std::make_unique<InputPlugin>(plugin.c_str(), PluginHostOptions{});
        remote = std::make_unique<InputPlugin>(plugin.c_str(), hosted);
        const std::wstring clip = avi_reference::DataPath(std::string(GetParam()) + ".avi");
        ASSERT_TRUE(local->OpenMediaFile(clip.c_str()));
        ASSERT_TRUE(remote->OpenMediaFile(clip.c_str()));
    }

    void ExpectSameFrame(int n) {
        const InputPlugin::Buffer a = local->ReadMediaFileImage(n);
        const InputPlugin::Buffer b = remote->ReadMediaFileImage(n);
        ASSERT_NE(a, nullptr) << "frame " << n;
        ASSERT_NE(b, nullptr) << "frame " << n;
        EXPECT_TRUE(*a == *b) << "frame " << n;
    }

    void ExpectSameAudio(int start, int length) {
        const InputPlugin::Buffer a = local->ReadMediaFileAudio(start, length);
        const InputPlugin::Buffer b = remote->ReadMediaFileAudio(start, length);
        ASSERT_NE(a, nullptr) << "audio at " << start;
        ASSERT_NE(b, nullptr) << "audio at " << start;
        EXPECT_TRUE(*a == *b) << "audio at " << start;
    }

    std::unique_ptr<InputPlugin> local;
    std::unique_ptr<InputPlugin> remote;
};

TEST_P(DecodedThroughAHost, FramesAndAudioAreTheBytesOfInProcess) {
    // In order, with a frame's audio between frames.
    for (int n = 0; n < 12; ++n) {
        ExpectSameFrame(n);
        ExpectSameAudio(n * 1600, 1600);
    }
    // Most of the ten seconds of sound at once grows the section between
    // two delta frames.
    ExpectSameFrame(12);
    ExpectSameAudio(0, 400000);
    ExpectSameFrame(13);
    ExpectSameFrame(14);
    // Jumps, the same frame again, across key frames and back.
    for (int n : {45, 44, 44, 10, 89, 31, 30, 29, 0, 61, 3, 3, 4}) ExpectSameFrame(n);
}

INSTANTIATE_TEST_SUITE_P(Clips, DecodedThroughAHost, ::testing::Values("msvideo1_sound_g30", "cinepak_sound_g10"));

}  // namespace
