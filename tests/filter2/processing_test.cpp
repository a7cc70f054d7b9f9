// Processing through second-generation filters: exact pictures (inverted,
// channels scaled, enlarged), the size a filter object keeps, the records
// the plug-in is handed, audio on both channels, and a refusal.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "kestrom/aviutl/plugins.hpp"
#include "support/beside_exe.hpp"
#include "support/test_filter2_dll.hpp"
#include "support/test_hosting.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using kestrom::aviutl::plugins::testing::BesideExe;
using kestrom::aviutl::plugins::testing::TestFilter2Dll;
using kestrom::aviutl::plugins::testing::HostedRun;
using kestrom::aviutl::plugins::testing::TestHosting;

// A w x h BGRA frame whose bytes differ from pixel to pixel.
std::vector<std::uint8_t> Pattern(std::int32_t width, std::int32_t height) {
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(4 * width * height));
    // The cast wraps the value modulo 256: index 0 gives 11, index 1 gives 48, and index 7 gives
    // 270, stored as 14. The alpha bytes vary as well, so a filter that overwrote them would be
    // noticed.
    for (std::size_t i = 0; i < bgra.size(); ++i) bgra[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return bgra;
}

std::uint8_t Scaled(int value, double percent) {
    // Adding a half before the floor rounds halves up: 85 at 150 percent is 127.5 and becomes 128.
    // The expected bytes rest on this, so it has to round as the filter does.
    const double scaled = std::floor(value * percent / 100.0 + 0.5);
    // Only the upper end is clamped, which is enough for byte values and percentages of zero or
    // more: 200 at 200 percent gives 400, stored as 255.
    return static_cast<std::uint8_t>(scaled > 255 ? 255 : scaled);
}

TEST(SecondGenerationFilterProcessing, InvertingAndScalingGiveTheExpectedBytes) {
    const std::int32_t width = 5, height = 3;  // odd sizes: no row padding anywhere
    const std::vector<std::uint8_t> in = Pattern(width, height);
    const struct {
        const char* label;
        bool invert;
        double red, green, blue;
    } cases[] = {
        {"unchanged", false, 100, 100, 100},
        {"inverted", true, 100, 100, 100},
        {"channels scaled", false, 50, 200, 33.3},
        {"inverted then scaled", true, 0, 150, 100.1},
    };
    // One object serves all four cases, because the counter checked at the end expects 7 + 4, one
    // step for each ProcessImage call made on it.
    FilterPlugin plugin(BesideExe(L"test_filter2_video.auf2"), 0, TestHosting());
    for (const auto& c : cases) {
        // Every case sets all four items, since values stay in the plug-in between calls and would
        // otherwise leak from one case into the next.
        plugin.Value(L"反転", c.invert);
        plugin.Value(L"赤", c.red);
        plugin.Value(L"緑", c.green);
        plugin.Value(L"青", c.blue);
        std::vector<std::uint8_t> expected = in;
        for (std::size_t i = 0; i < expected.size(); i += 4) {
            std::uint8_t* pixel = &expected[i];
            if (c.invert) {
                // Inversion comes before scaling, and the alpha byte at index 3 is left alone. In
                // the last case the first pixel 11, 48, 85, 122 is inverted to 244, 207, 170, then
                // scaled to 244, 255, 0, with alpha still 122.
                for (int k = 0; k < 3; ++k) pixel[k] = static_cast<std::uint8_t>(255 - pixel[k]);
            }
            // Pixels are stored blue, green, red, so the blue percentage belongs to byte 0 and the
            // red one to byte 2.
            pixel[0] = Scaled(pixel[0], c.blue);
            pixel[1] = Scaled(pixel[1], c.green);
            pixel[2] = Scaled(pixel[2], c.red);
        }
        const FilterImage out = plugin.ProcessImage(in, width, height);
        EXPECT_EQ(out.width, width) << c.label;
        EXPECT_EQ(out.height, height) << c.label;
        EXPECT_EQ(out.bgra, expected) << c.label;
    }
    // The filter counts its calls in a data item: its writes come back.
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(plugin.Value(L"Counter")),
              (std::vector<std::uint8_t>{7 + 4, 0, 0, 0}));
}

TEST(SecondGenerationFilterProcessing, AResizerEnlargesByItsFactor) {
    TestFilter2Dll dll(L"test_filter2_resize.auf2");
    FilterPlugin plugin(dll.Path(), 0, TestHosting());
    const std::int32_t width = 3, height = 2;
    const std::vector<std::uint8_t> in = Pattern(width, height);
    for (const double factor : {1.0, 2.0, 3.0}) {
        plugin.Value(L"倍率", factor);
        // The factors are whole numbers, so the cast loses nothing and k can be used for integer
        // pixel arithmetic.
        const auto k = static_cast<std::int32_t>(factor);
        const FilterImage out = plugin.ProcessImage(in, width, height);
        // Assertions stop the test on a wrong size, where comparing the bytes would say little.
        ASSERT_EQ(out.width, width * k);
        ASSERT_EQ(out.height, height * k);
        std::vector<std::uint8_t> expected;
        for (std::int32_t y = 0; y < height * k; ++y) {
            for (std::int32_t x = 0; x < width * k; ++x) {
                // Integer division maps each output pixel back to its source, so every source
                // pixel becomes a k x k block. With k = 2, output pixel (5, 3) comes from source
                // pixel (3 / 2) * 3 + 5 / 2 = 5, at byte 20, the last of the six.
                const std::size_t from = static_cast<std::size_t>(4 * ((y / k) * width + x / k));
                expected.insert(expected.end(), in.begin() + static_cast<std::ptrdiff_t>(from),
                                in.begin() + static_cast<std::ptrdiff_t>(from + 4));
            }
        }
        EXPECT_EQ(out.bgra, expected) << factor;
        // The record is kept in this process, so it tells nothing about a filter that ran in a
        // host. The picture checks above hold either way.
        if (!HostedRun()) {
            EXPECT_EQ(dll.Seen().objectFlag, 0);
        }
    }
}

TEST(SecondGenerationFilterProcessing, AFilterObjectKeepsTheSize) {
    TestFilter2Dll dll(L"test_filter2_video.auf2");
    FilterPlugin plugin(dll.Path(), 0, TestHosting());
    // With this item on, the filter tries to change the size. The attempt must be answered with 0,
    // and the 4 x 4 frame must come back with its bytes untouched.
    plugin.Value(L"Grow", true);
    const std::vector<std::uint8_t> in = Pattern(4, 4);
    const FilterImage out = plugin.ProcessImage(in, 4, 4);
    if (!HostedRun()) {
        EXPECT_EQ(dll.Seen().resizeAnswer, 0);
        EXPECT_EQ(dll.Seen().objectFlag, 1);
    }
    EXPECT_EQ(out.width, 4);
    EXPECT_EQ(out.height, 4);
    EXPECT_EQ(out.bgra, in);
}

TEST(SecondGenerationFilterProcessing, ThePluginIsHandedTheContextAndEntriesThatAnswerNone) {
    KESTROM_SKIP_WHEN_HOSTED("reads the record of what the filter saw, in this process");
    TestFilter2Dll dll(L"test_filter2_video.auf2");
    FilterPlugin plugin(dll.Path(), 0, TestHosting());
    FilterFrameContext context;
    // The values all differ from one another, so two fields handed over in the wrong order would
    // show up in the record.
    context.frame = 7;
    context.frameCount = 20;
    context.rate = 30000;
    context.scale = 1001;
    context.sampleRate = 44100;
    plugin.ProcessImage(Pattern(6, 2), 6, 2, context);
    const auto& seen = dll.Seen();
    EXPECT_EQ(seen.width, 6);
    EXPECT_EQ(seen.height, 2);
    // The scene is the frame unless the caller names its own.
    EXPECT_EQ(seen.sceneWidth, 6);
    EXPECT_EQ(seen.sceneHeight, 2);
    EXPECT_EQ(seen.rate, 30000);
    EXPECT_EQ(seen.scale, 1001);
    EXPECT_EQ(seen.sampleRate, 44100);
    EXPECT_EQ(seen.frame, 7);
    EXPECT_EQ(seen.frameTotal, 20);
    // Every entry is there; textures, shaders, resources and other objects answer none.
    EXPECT_EQ(seen.nullEntries, 0);
    EXPECT_EQ(seen.drawingAnswers, 0);
    EXPECT_TRUE(seen.editInfoNull);

    // The same context is used again with only the scene size added. The frame stays 6 x 2, which
    // shows that the two sizes are passed separately.
    context.sceneWidth = 1920;
    context.sceneHeight = 1080;
    plugin.ProcessImage(Pattern(6, 2), 6, 2, context);
    EXPECT_EQ(dll.Seen().sceneWidth, 1920);
    EXPECT_EQ(dll.Seen().sceneHeight, 1080);
}

TEST(SecondGenerationFilterProcessing, YC48FramesGoThroughTheFilterToo) {
    FilterPlugin plugin(BesideExe(L"test_filter2_video.auf2"), 0, TestHosting());
    plugin.Value(L"反転", true);
    // White in, black out: Y 4096 becomes 0, chroma stays 0.
    const std::vector<std::int16_t> white(3 * 2 * 2, 0);
    std::vector<std::int16_t> in = white;
    // Each pixel takes three values with Y first, so the step of 3 sets indices 0, 3, 6 and 9 and
    // leaves the chroma at 0.
    for (std::size_t i = 0; i < in.size(); i += 3) in[i] = 4096;
    const FilterImageYc48 out = plugin.ProcessImageYc48(in, 2, 2);
    ASSERT_EQ(out.width, 2);
    ASSERT_EQ(out.height, 2);
    // The comparison is exact: any rounding error left in Y or chroma on the way through the
    // filter would fail here.
    for (std::size_t i = 0; i < out.yc48.size(); ++i) EXPECT_EQ(out.yc48[i], 0) << i;
}

TEST(SecondGenerationFilterProcessing, AudioIsScaledOnBothChannels) {
    TestFilter2Dll dll(L"test_filter2_audio.auf2");
    FilterPlugin plugin(dll.Path(), 0, TestHosting());
    plugin.Value(L"左", 0.5);
    plugin.Value(L"右", 2.0);
    std::vector<float> in;
    for (int i = 0; i < 100; ++i) {
        // Samples are interleaved, left then right. The channels differ in sign and size, so
        // swapping them or their factors cannot pass: pair 50 goes in as 0.5 and -0.25 and comes
        // out as 0.25 and -0.5.
        in.push_back(static_cast<float>(i) / 100);
        in.push_back(-static_cast<float>(i) / 200);
    }
    FilterFrameContext context;
    context.sampleRate = 44100;
    // The 200 floats are 100 samples for each of 2 channels, which is the count the filter must
    // see, starting at sample 4800.
    const std::vector<float> out = plugin.ProcessAudio(in, 2, 4800, context);
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t i = 0; i < in.size(); i += 2) {
        // Exact equality is fair here because scaling these floats by 0.5 or 2 changes only the
        // exponent and rounds nothing.
        EXPECT_EQ(out[i], in[i] * 0.5f) << i;
        EXPECT_EQ(out[i + 1], in[i + 1] * 2.0f) << i;
    }
    if (!HostedRun()) {
        EXPECT_EQ(dll.Seen().sampleIndex, 4800);
        EXPECT_EQ(dll.Seen().sampleNum, 100);
        EXPECT_EQ(dll.Seen().channelNum, 2);
        EXPECT_EQ(dll.Seen().sampleRate, 44100);
    }
    // A video frame passes an audio filter unchanged.
    const std::vector<std::uint8_t> frame = Pattern(2, 2);
    EXPECT_EQ(plugin.ProcessImage(frame, 2, 2).bgra, frame);
}

TEST(SecondGenerationFilterProcessing, AFilterThatAnswersFalseRaisesWithItsPath) {
    const std::wstring path = BesideExe(L"test_filter2_refusing.auf2");
    FilterPlugin plugin(path, 0, TestHosting());
    try {
        plugin.ProcessImage(Pattern(2, 2), 2, 2);
        ADD_FAILURE() << "no error";
    } catch (const ApplicationException& e) {
        EXPECT_EQ(e.Message(), path + L" の映像処理に失敗しました。");
    }
    // The same object is used after its video call was refused: one refusal must not stop later
    // calls from reaching the plug-in.
    try {
        plugin.ProcessAudio(std::vector<float>(4), 2, 0);
        ADD_FAILURE() << "no error";
    } catch (const ApplicationException& e) {
        EXPECT_EQ(e.Message(), path + L" の音声処理に失敗しました。");
    }
}

TEST(SecondGenerationFilterProcessing, AFilterThatCrashesInAHostRaisesAndTheCallerLives) {
    if (!HostedRun()) GTEST_SKIP() << "in a host process only: in process the crash would end the test";
    const std::wstring path = BesideExe(L"test_filter2_crashing.auf2");
    FilterPlugin plugin(path, 0, TestHosting());
    // The second pass calls a filter that has already crashed once. It must raise again with the
    // path in front, not hang or take the caller down.
    for (int call = 0; call < 2; ++call) {
        try {
            plugin.ProcessImage(Pattern(2, 2), 2, 2);
            ADD_FAILURE() << "no error";
        } catch (const ApplicationException& e) {
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for a prefix. The rest of the message is left open.
            EXPECT_EQ(e.Message().rfind(path, 0), 0u) << ToUtf8(e.Message());
        }
    }
    // Another filter still works.
    FilterPlugin other(BesideExe(L"test_filter2_video.auf2"), 0, TestHosting());
    EXPECT_EQ(other.ProcessImage(Pattern(2, 2), 2, 2).width, 2);
}

// A filter hung in its video entry: through a host the caller's call limit
// ends the call, and Dispose from another thread ends it too.
TEST(SecondGenerationFilterProcessing, AHungFilterInAHostIsEndedByTheCallLimitAndByDispose) {
    if (!HostedRun()) GTEST_SKIP() << "in a host process only: in process a hung filter cannot be ended";
    const std::wstring path = BesideExe(L"test_filter2_hanging.auf2");
    {
        PluginHostOptions limited = TestHosting();
        // The limit is 1 second, while the check below allows 5, leaving room for the host to be
        // ended on a busy machine.
        limited.callTimeoutMilliseconds = 1000;
        FilterPlugin plugin(path, 0, limited);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(plugin.ProcessImage(Pattern(2, 2), 2, 2), ApplicationException);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    {
        FilterPlugin plugin(path, 0, TestHosting());
        std::thread disposer([&] {
            // The pause gives the call below time to enter the filter and hang there, so that
            // Dispose meets a call in progress.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            plugin.Dispose();
        });
        const auto start = std::chrono::steady_clock::now();
        try {
            // Two endings are accepted: an empty image, as from a disposed filter, or the error
            // caught below. Which one comes depends on how Dispose and the call meet.
            EXPECT_TRUE(plugin.ProcessImage(Pattern(2, 2), 2, 2).bgra.empty());
        } catch (const ApplicationException&) {
            // Ended as a host that went away: also a clean end.
        }
        // The thread has to be joined before it leaves scope, since destroying a joinable
        // std::thread ends the program. It also uses plugin by reference, so it must finish before
        // plugin is destroyed.
        disposer.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    }
}

TEST(SecondGenerationFilterProcessing, VideoAndAudioFiltersRunOnTwoThreadsAtOnce) {
    FilterPlugin video(BesideExe(L"test_filter2_video.auf2"), 0, TestHosting());
    FilterPlugin audio(BesideExe(L"test_filter2_audio.auf2"), 0, TestHosting());
    const std::vector<std::uint8_t> frame = Pattern(64, 64);
    const std::vector<float> samples(2 * 4800, 0.25f);
    // The thread captures the filter and samples by reference, so both must outlive it; the join
    // at the end of the test ensures that.
    std::thread audioThread([&] {
        for (int i = 0; i < 50; ++i) EXPECT_EQ(audio.ProcessAudio(samples, 2, 0).size(), samples.size());
    });
    // No item was set on this filter, so its defaults must return the frame unchanged. Comparing
    // every byte would reveal interference from the audio calls running at the same time.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(video.ProcessImage(frame, 64, 64).bgra, frame);
    audioThread.join();
}

}  // namespace
