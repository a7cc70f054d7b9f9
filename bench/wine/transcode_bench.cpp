// A transcode in which both sides cost: a Cinepak AVI read through the AVI
// input plug-in (Wine's Cinepak decoder, then the library's conversion to
// BGRA and the transcode's to BGR) into a YUY2 AVI written by the AVI
// output plug-in (the library's conversion to YUY2, then the plug-in's
// file writes), as aviutl-transcode runs it, with and without read-ahead,
// in turns. Beside them each side alone: reading every frame and its audio
// as the job asks for them, and writing from one frame kept in memory; the
// two added up are what a job without read-ahead costs, and the slower of
// the two bounds a job with it. And the two sides at once on two threads
// that share nothing (the read thrown away, the write of the kept frame):
// what this machine and Wine allow two threads of this work at best.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../../examples/aviutl-transcode/media_source.hpp"
#include "kestrom/aviutl/plugins/input_plugin.hpp"
#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "wine_bench_timing.hpp"

namespace kestrom::bench {
namespace {

using namespace kestrom::aviutl::plugins;

std::wstring ExeFolder() {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

std::wstring TempPath(const std::wstring& name) {
    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, temp);
    return std::wstring(temp) + L"kestrom_bench_" + std::to_wstring(::GetCurrentProcessId()) + L"_" + name;
}

// A copy of the AVI output plug-in under a name of its own, set to write
// YUY2 (its configuration record "KAVO", version 1, choice 1); removed
// afterwards with its configuration file and the file it wrote.
class Yuy2AviOutput {
public:
    Yuy2AviOutput() : _path(TempPath(L"avi_output.auo")), _output(TempPath(L"out.avi")) {
        if (!::CopyFileW((ExeFolder() + L"avi_output.auo").c_str(), _path.c_str(), FALSE)) {
            throw std::runtime_error("cannot copy avi_output.auo");
        }
        OutputPlugin plugin(_path.c_str());
        _config = plugin.PluginConfigFilePath();
        std::filesystem::create_directories(std::filesystem::path(_config).parent_path());
        const unsigned char bytes[12] = {'K', 'A', 'V', 'O', 1, 0, 0, 0, 1, 0, 0, 0};
        HANDLE file = ::CreateFileW(_config.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        if (file == INVALID_HANDLE_VALUE || !::WriteFile(file, bytes, sizeof bytes, &written, nullptr)) {
            throw std::runtime_error("cannot write the output plug-in's settings");
        }
        ::CloseHandle(file);
    }
    ~Yuy2AviOutput() {
        ::DeleteFileW(_config.c_str());
        ::DeleteFileW(_path.c_str());
        ::DeleteFileW(_output.c_str());
    }
    Yuy2AviOutput(const Yuy2AviOutput&) = delete;
    Yuy2AviOutput& operator=(const Yuy2AviOutput&) = delete;
    const std::wstring& Path() const { return _path; }
    const std::wstring& Output() const { return _output; }

private:
    std::wstring _path, _config, _output;
};

// The transcode's source with its frames read once: every request hands
// over the same frame, so that only the writing side costs.
class KeptFrameSource final : public IOutputInfo {
public:
    KeptFrameSource(IOutputInfo& source) : _source(source), _frame(source.GetOutputImage(0).begin(),
                                                                   source.GetOutputImage(0).end()) {}
    OutputFlags OutputTypes() const override { return _source.OutputTypes(); }
    std::int32_t OutputImageWidth() const override { return _source.OutputImageWidth(); }
    std::int32_t OutputImageHeight() const override { return _source.OutputImageHeight(); }
    std::int32_t OutputImageFrameRateBase() const override { return _source.OutputImageFrameRateBase(); }
    std::int32_t OutputImageFrameRateScale() const override { return _source.OutputImageFrameRateScale(); }
    std::int32_t OutputImageFrameCount() const override { return _source.OutputImageFrameCount(); }
    std::int32_t OutputImageFrameSize() const override { return _source.OutputImageFrameSize(); }
    std::int32_t OutputAudioSampleRate() const override { return _source.OutputAudioSampleRate(); }
    std::int32_t OutputAudioChannel() const override { return _source.OutputAudioChannel(); }
    std::int32_t OutputAudioSampleCount() const override { return _source.OutputAudioSampleCount(); }
    std::int32_t OutputAudioSampleSize() const override { return _source.OutputAudioSampleSize(); }
    std::optional<std::wstring> OutputFilePath() const override { return _source.OutputFilePath(); }
    bool IsOutputAborted() override { return false; }
    std::span<const std::uint8_t> GetOutputImage(std::int32_t) override { return _frame; }
    std::span<const std::uint8_t> GetOutputAudio(std::int32_t, std::int32_t length) override {
        _silence.assign(static_cast<std::size_t>(std::max(length, 0)) * 4, 0);
        return _silence;
    }
    OutputVideoFrameFlags GetVideoFrameFlags(std::int32_t) override { return OutputVideoFrameFlags::KeyFrame; }
    FrameProgressDelegate FrameProgress() const override { return {}; }
    void FrameProgress(FrameProgressDelegate) override {}
    UpdatePreviewDelegate UpdatePreview() const override { return {}; }
    void UpdatePreview(UpdatePreviewDelegate) override {}

private:
    IOutputInfo& _source;
    std::vector<std::uint8_t> _frame;
    std::vector<std::uint8_t> _silence;
};

}  // namespace

void RunTranscodeBenchmarks(int rounds, const std::wstring& clip) {
    InputPlugin input((ExeFolder() + L"avi_input.aui").c_str());
    if (!input.OpenMediaFile(clip.c_str())) throw std::runtime_error("the AVI input plug-in cannot open the clip");
    const auto info = input.MediaFileInfo();
    const std::int32_t frames = info->InputImageFrameCount();
    const Yuy2AviOutput copy;
    OutputPlugin output(copy.Path().c_str());
    const std::atomic<bool> noAbort{false};

    const auto transcode = [&](std::int32_t depth, std::int32_t count) {
        examples::MediaSource source(input, 0, count, copy.Output(), noAbort);
        output.ReadAheadDepth(depth);
        if (!output.Execute(&source)) throw std::runtime_error("the transcode failed");
    };
    const auto readAlone = [&](std::int32_t count) {
        examples::MediaSource source(input, 0, count, copy.Output(), noAbort);
        const std::int64_t rate = std::max(source.OutputImageFrameRateBase(), 1);
        const std::int64_t scale = source.OutputImageFrameRateScale();
        for (std::int32_t n = 0; n < count; ++n) {
            source.GetOutputImage(n);
            const auto at = [&](std::int64_t f) { return static_cast<std::int32_t>(f * scale * 48000 / rate); };
            source.GetOutputAudio(at(n), at(n + 1) - at(n));
        }
    };
    examples::MediaSource allFrames(input, 0, frames, copy.Output(), noAbort);
    examples::MediaSource aThird(input, 0, frames / 3, copy.Output(), noAbort);
    KeptFrameSource keptAll(allFrames), keptThird(aThird);
    const auto writeAlone = [&](KeptFrameSource& kept) {
        output.ReadAheadDepth(0);
        if (!output.Execute(&kept)) throw std::runtime_error("the write failed");
    };
    const auto bothAtOnce = [&] {
        std::thread reading(readAlone, frames);
        writeAlone(keptAll);
        reading.join();
    };
    // Each measurement at all frames and at a third of them: the difference
    // over the frames between is the cost of a frame, a job's fixed costs
    // (loading the plug-in, opening and closing the file) cancelled.
    std::vector<std::vector<double>> times(9);
    const std::int32_t third = frames / 3;
    const std::vector<std::function<void()>> bodies = {
        [&] { transcode(0, frames); },
        [&] { transcode(OutputPlugin::kReadAheadAsPluginAsks, frames); },
        [&] { readAlone(frames); },
        [&] { writeAlone(keptAll); },
        bothAtOnce,
        [&] { transcode(0, third); },
        [&] { transcode(OutputPlugin::kReadAheadAsPluginAsks, third); },
        [&] { readAlone(third); },
        [&] { writeAlone(keptThird); }};
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            bodies[i]();
            times[i].push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto fps = [&](double ms) { return frames * 1000.0 / ms; };
    const auto perFrame = [&](std::size_t all, std::size_t part) {
        return (median(times[all]) - median(times[part])) / (frames - third);
    };
    // The ratio pair by pair, each round's two jobs having run side by side.
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) ratios.push_back(times[0][round] / times[1][round]);
    std::sort(ratios.begin(), ratios.end());
    SYSTEM_INFO system;
    ::GetSystemInfo(&system);
    const double without = perFrame(0, 5), with = perFrame(1, 6), reading = perFrame(2, 7), writing = perFrame(3, 8);
    std::printf("  transcode of %d frames of %d x %d Cinepak with 48 kHz audio into a YUY2 AVI (%lu processors),\n"
                "  %d rounds in turns, medians:\n",
                frames, info->InputImageWidth(), info->InputImageHeight(), system.dwNumberOfProcessors, rounds);
    std::printf("    without read-ahead %6.1f frames/s, %.3f ms a frame past the job's fixed costs\n",
                fps(median(times[0])), without);
    std::printf("    with read-ahead    %6.1f frames/s, %.3f ms a frame\n", fps(median(times[1])), with);
    std::printf("    reading alone (decode, the transcode's conversion, audio) %.3f ms a frame; writing alone\n"
                "    (YUY2 conversion, the plug-in's writes) %.3f ms; both at once on two threads sharing nothing\n"
                "    %6.1f frames/s against %6.1f one after the other\n",
                reading, writing, fps(median(times[4])), frames * 1000.0 / (median(times[2]) + median(times[3])));
    const double ratio = ratios[ratios.size() / 2];
    std::printf("    read-ahead speed-up %.2fx in frames per second (rounds from %.2fx to %.2fx), %.2fx a frame;\n"
                "    the two sides overlapped perfectly would give at most %.2fx a frame\n",
                ratio, ratios.front(), ratios.back(), without / with,
                (reading + writing) / std::max(reading, writing));
    std::printf("    goal at least 1.6x on two or more processors: %s\n",
                system.dwNumberOfProcessors < 2 ? "not applicable" : ratio >= 1.6 ? "met" : "NOT MET");
}

}  // namespace kestrom::bench
