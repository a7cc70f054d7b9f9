// Output through a host process that breaks the protocol: answers and
// callbacks cut short, too long or of the wrong kind, configuration sizes
// outside the section or beyond what a plug-in can give, a host that stops
// answering or calls back without end. Each is refused cleanly (the call
// raises ApplicationException, or a configuration step gives false), the
// host is ended and the object refuses further work; nothing hangs. And the
// configuration file is the caller's side's alone: the fake host never
// touches files, and ends itself when a request names one.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bridge/bridge_targets.hpp"
#include "bridge/dispose_during_job.hpp"
#include "kestrom/aviutl/plugins/output_plugin.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
namespace kt = kestrom::aviutl::plugins::testing;

std::wstring FakePlugin(const wchar_t* mode) { return kt::BesideExe(L"fake-out-" + std::wstring(mode) + L".auo"); }
std::wstring FakeFileName(const wchar_t* mode) { return L"fake-out-" + std::wstring(mode) + L".auo"; }

const wchar_t* const kBadAnswer = L" のホストプロセスが不正な応答を返したため終了させました。";
const wchar_t* const kNotAnswering = L" のホストプロセスが応答しないため終了させました。";
const wchar_t* const kNotMapped = L" のホストプロセスが共有メモリを開けなかったため終了させました。";

// A small job that records what the plug-in's side asked for.
class Recorder : public IOutputInfo {
public:
    std::vector<std::string> calls;

    OutputFlags OutputTypes() const override { return OutputFlags::Video | OutputFlags::Audio; }
    std::int32_t OutputImageWidth() const override { return 64; }
    std::int32_t OutputImageHeight() const override { return 48; }
    std::int32_t OutputImageFrameRateBase() const override { return 30; }
    std::int32_t OutputImageFrameRateScale() const override { return 1; }
    std::int32_t OutputImageFrameCount() const override { return 6; }
    std::int32_t OutputImageFrameSize() const override { return 64 * 48 * 3; }
    std::int32_t OutputAudioSampleRate() const override { return 48000; }
    std::int32_t OutputAudioChannel() const override { return 2; }
    std::int32_t OutputAudioSampleCount() const override { return 9600; }
    std::int32_t OutputAudioSampleSize() const override { return 4; }
    std::optional<std::wstring> OutputFilePath() const override { return kt::BesideExe(L"fake-out.txt"); }
    bool IsOutputAborted() override { return false; }
    std::span<const std::uint8_t> GetOutputImage(std::int32_t frame) override {
        calls.push_back("image " + std::to_string(frame));
        return _frame;
    }
    std::span<const std::uint8_t> GetOutputAudio(std::int32_t start, std::int32_t length) override {
        calls.push_back("audio " + std::to_string(start) + " " + std::to_string(length));
        _audio.assign(length > 0 && length <= 48000 ? static_cast<std::size_t>(length) * 4 : 0, 7);
        return _audio;
    }
    OutputVideoFrameFlags GetVideoFrameFlags(std::int32_t frame) override {
        calls.push_back("flags " + std::to_string(frame));
        return OutputVideoFrameFlags::KeyFrame;
    }
    FrameProgressDelegate FrameProgress() const override { return _progress; }
    void FrameProgress(FrameProgressDelegate callback) override { _progress = std::move(callback); }
    UpdatePreviewDelegate UpdatePreview() const override { return _preview; }
    void UpdatePreview(UpdatePreviewDelegate callback) override { _preview = std::move(callback); }

private:
    std::vector<std::uint8_t> _frame = std::vector<std::uint8_t>(64 * 48 * 3, 9);
    std::vector<std::uint8_t> _audio;
    FrameProgressDelegate _progress = [this](std::int32_t now, std::int32_t total) {
        calls.push_back("progress " + std::to_string(now) + " " + std::to_string(total));
        return true;
    };
    UpdatePreviewDelegate _preview = [this] {
        calls.push_back("preview");
        return true;
    };
};

std::vector<std::uint8_t> ReadFile(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void WriteFile(const std::wstring& path, std::string_view bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(std::filesystem::path(path), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The message of the ApplicationException `run` raises; empty when it
// raised nothing.
template <typename Run>
std::wstring FailureOf(Run run) {
    try {
        run();
    } catch (const ApplicationException& e) {
        return e.Message();
    }
    return {};
}

TEST(FakeOutputHost, ACallbackOrAnAnswerThatBreaksTheProtocolEndsTheHost) {
    const struct {
        const wchar_t* mode;
        const wchar_t* error;  // after the plug-in's file name
    } cases[] = {
        {L"resultcut", kBadAnswer},     // the job's answer has no result
        {L"resultlong", kBadAnswer},    // and one with bytes after it
        {L"resultrefused", kBadAnswer}, // a status no job ends with
        {L"resultkind", kBadAnswer},    // neither the job's answer nor a callback
        {L"callbackcut", kBadAnswer},   // a frame callback without its frame number
        {L"callbacklong", kBadAnswer},  // a progress callback with a third number
        {L"callbackkind", kBadAnswer},  // a kind no callback has
        {L"callbackinput", kBadAnswer}, // an input request during an output job
        {L"badformat", kBadAnswer},     // a frame format the host's generation does not have
        {L"badaudioformat", kBadAnswer}, // and an audio format
        {L"badmagic", kBadAnswer},      // a header claiming more than any body may hold
        {L"silent", kNotAnswering},     // no answer within the time limit
        {L"failurecut", L""},           // an error it cannot describe names the plug-in
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.mode));
        OutputPlugin hosted(FakePlugin(c.mode).c_str(), kt::FakeHost());
        EXPECT_EQ(hosted.PluginName(), L"Fake Output");
        Recorder job;
        EXPECT_EQ(FailureOf([&] { hosted.Execute(&job); }), FakeFileName(c.mode) + c.error);
        EXPECT_TRUE(job.calls.empty());
        if (std::wstring(c.error).empty()) continue;  // the host itself is sound
        // The host is gone: later work is refused.
        Recorder next;
        EXPECT_EQ(FailureOf([&] { hosted.Execute(&next); }).rfind(FakeFileName(c.mode) + L" のホストプロセス", 0), 0u);
        EXPECT_FALSE(hosted.ShowConfig(nullptr));
    }
}

// A host that claims to hand over the callback being served, and then
// leaves the leftover mailbox silent, is ended at the answer's time limit.
TEST(FakeOutputHost, AHandedOverCallbackWithoutAnAnswerEndsTheHost) {
    OutputPlugin hosted(FakePlugin(L"handoverlie").c_str(), kt::FakeHost());
    Recorder job;
    // Long enough for the claim to be there when the answer is sent.
    job.FrameProgress([](std::int32_t, std::int32_t) {
        ::Sleep(50);
        return true;
    });
    EXPECT_EQ(FailureOf([&] { hosted.Execute(&job); }), FakeFileName(L"handoverlie") + kNotAnswering);
    Recorder next;
    EXPECT_EQ(FailureOf([&] { hosted.Execute(&next); }).rfind(FakeFileName(L"handoverlie") + L" のホストプロセス", 0), 0u);
}

TEST(FakeOutputHost, ACallersJobSeesThePluginsNumbersAsTheyAre) {
    // Numbers outside the job (negative frames, lengths past the end) are
    // the caller's to judge, as in process; its answers go through the
    // section whatever they were.
    const struct {
        const wchar_t* mode;
        std::vector<std::string> calls;
    } cases[] = {
        {L"fine", {"image 0", "image 1", "audio 0 1600", "audio 1600 1600", "flags 0", "progress 1 6", "preview"}},
        {L"oddnumbers",
         {"image -1", "image 2147483647", "audio -2147483648 -1", "audio 2147483647 2147483647", "flags -2147483648",
          "progress -7 0", "preview"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.mode));
        OutputPlugin hosted(FakePlugin(c.mode).c_str(), kt::FakeHost());
        Recorder job;
        EXPECT_TRUE(hosted.Execute(&job));
        EXPECT_EQ(job.calls, c.calls);
    }
}

TEST(FakeOutputHost, FramesComePackedAtTheSectionsFrontAndAudioBehindTheLargest) {
    // The fake host asks for frame 0 in every format of its generation and
    // then for audio in each of its formats, and checks sizes, offsets and
    // bytes of each answer.
    OutputPlugin hosted(FakePlugin(L"frameformats").c_str(), kt::FakeHost());
    Recorder job;
    EXPECT_TRUE(hosted.Execute(&job));
    std::vector<std::string> calls(kt::kIs64BitBuild ? 5 : 3, "image 0");
    calls.insert(calls.end(), kt::kIs64BitBuild ? 2 : 1, "audio 0 1600");
    EXPECT_EQ(job.calls, calls);
}

TEST(FakeOutputHost, DescriptionsThatStopShortAreRefused) {
    EXPECT_EQ(FailureOf([] { OutputPlugin hosted(FakePlugin(L"describecut").c_str(), kt::FakeHost()); }),
              FakeFileName(L"describecut") + kBadAnswer);
}

TEST(FakeOutputHost, ConfigurationSizesTheHostCannotHaveAreRefused) {
    const wchar_t* const modes[] = {
        L"cfghuge",       // 1 TiB
        L"cfgbeyondint",  // one byte more than a plug-in's int can announce
        L"cfgbound",      // one byte more than the stated limit of 64 MiB
        L"cfgzero",       // bytes to store, but none of them
        L"cfgnothing",    // nothing to store, and five bytes of it
        L"cfgcut",        // the size missing
        L"cfgshort",      // fewer bytes placed than announced
        L"cfgbeyond",     // more placed than the section holds
    };
    for (const wchar_t* mode : modes) {
        SCOPED_TRACE(ToUtf8(mode));
        OutputPlugin hosted(FakePlugin(mode).c_str(), kt::FakeHost());
        const std::wstring stored = hosted.PluginConfigFilePath();
        ::DeleteFileW(stored.c_str());
        EXPECT_FALSE(hosted.SavePluginConfig());
        EXPECT_EQ(::GetFileAttributesW(stored.c_str()), INVALID_FILE_ATTRIBUTES);
        Recorder job;
        EXPECT_EQ(FailureOf([&] { hosted.Execute(&job); }), FakeFileName(mode) + L" のホストプロセスが不正な応答を返したため終了させました。");
    }
    // An answer of another kind to the question whether the plug-in takes
    // stored configuration.
    OutputPlugin hosted(FakePlugin(L"cfgkind").c_str(), kt::FakeHost());
    const std::wstring stored = hosted.PluginConfigFilePath();
    WriteFile(stored, "stored");
    EXPECT_FALSE(hosted.LoadPluginConfig());
    Recorder job;
    EXPECT_EQ(FailureOf([&] { hosted.Execute(&job); }), FakeFileName(L"cfgkind") + kBadAnswer);
    ::DeleteFileW(stored.c_str());
}

TEST(FakeOutputHost, TheConfigurationFileIsTheCallersSideAlone) {
    // The fake host writes no file and ends itself when a request names
    // the configuration file; what lands in the file is what it handed
    // over, and what it is handed is what the file holds.
    OutputPlugin hosted(FakePlugin(L"config").c_str(), kt::FakeHost());
    const std::wstring stored = hosted.PluginConfigFilePath();
    EXPECT_EQ(stored, OutputPlugin::ConfigDataDirPath() + L"\\fake-out-config.auo" +
                          (kt::kIs64BitBuild ? L".auo2conf" : L".auoconf"));
    ::DeleteFileW(stored.c_str());
    EXPECT_FALSE(hosted.LoadPluginConfig());  // no file: the host is not asked
    EXPECT_TRUE(hosted.SavePluginConfig());
    EXPECT_EQ(ReadFile(stored), Bytes("fake settings"));
    WriteFile(stored, "what the file held");
    EXPECT_TRUE(hosted.LoadPluginConfig());
    EXPECT_TRUE(hosted.SavePluginConfig());
    EXPECT_EQ(ReadFile(stored), Bytes("what the file held"));
    // Larger than the section's first megabyte: the section grows for it,
    // both ways.
    std::string large(3 << 20, 'x');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 23);
    WriteFile(stored, large);
    EXPECT_TRUE(hosted.ShowConfig(nullptr));  // loads, shows, saves
    EXPECT_EQ(ReadFile(stored), Bytes(large));
    // The host still runs: no request named the file.
    Recorder job;
    EXPECT_TRUE(hosted.Execute(&job));
    ::DeleteFileW(stored.c_str());
}

TEST(FakeOutputHost, DisposeEndsAHostThatCallsBackOrLogsWithoutEnd) {
    for (const wchar_t* mode : {L"flood", L"logflood"}) {
        SCOPED_TRACE(ToUtf8(mode));
        // Log lines are no sign of life: a limit the flood stays within, so
        // that Dispose ends it and not the limit.
        PluginHostOptions options = kt::FakeHost();
        options.answerTimeoutMilliseconds = 20000;
        OutputPlugin hosted(FakePlugin(mode).c_str(), options);
        Recorder job;
        EXPECT_LT(kt::DisposeDuringJob(hosted, job), std::chrono::seconds(8));
    }
}

// A callback's answer that needs more than the section holds hands the
// host a larger one; the caller's side takes it as its own only once the
// host said it mapped it, and a host that could not is ended.
TEST(FakeOutputHost, ASectionHandedOverInACallbacksAnswerIsAdoptedOnlyOnceMapped) {
    // Audio of any length the plug-in asks for, every byte 7.
    class LongAudio : public Recorder {
    public:
        std::span<const std::uint8_t> GetOutputAudio(std::int32_t, std::int32_t length) override {
            _long.assign(length > 0 && length <= (1 << 20) ? static_cast<std::size_t>(length) * 4 : 0, 7);
            return _long;
        }

    private:
        std::vector<std::uint8_t> _long;
    };
    {
        OutputPlugin hosted(FakePlugin(L"bigaudio").c_str(), kt::FakeHost());
        LongAudio job;
        EXPECT_TRUE(hosted.Execute(&job));  // the fake host checked every byte in the new section
        LongAudio again;
        EXPECT_TRUE(hosted.Execute(&again));
    }
    OutputPlugin hosted(FakePlugin(L"nomap").c_str(), kt::FakeHost());
    LongAudio job;
    EXPECT_EQ(FailureOf([&] { hosted.Execute(&job); }), FakeFileName(L"nomap") + kNotMapped);
    LongAudio next;
    EXPECT_EQ(FailureOf([&] { hosted.Execute(&next); }).rfind(FakeFileName(L"nomap") + L" のホストプロセス", 0), 0u);
}

// Settings larger than the section go through a new one, which the host
// must map; one that cannot ends the connection rather than being handed
// the old section's bytes.
TEST(FakeOutputHost, SettingsInASectionTheHostCouldNotMapAreNotGiven) {
    OutputPlugin hosted(FakePlugin(L"nomap").c_str(), kt::FakeHost());
    const std::wstring stored = hosted.PluginConfigFilePath();
    WriteFile(stored, std::string(3 << 20, 's'));
    bool loaded = true;
    try {
        loaded = hosted.LoadPluginConfig();
    } catch (const ApplicationException&) {
        loaded = false;
    }
    EXPECT_FALSE(loaded);
    Recorder job;
    EXPECT_EQ(FailureOf([&] { hosted.Execute(&job); }), FakeFileName(L"nomap") + kNotMapped);
    ::DeleteFileW(stored.c_str());
}

}  // namespace
