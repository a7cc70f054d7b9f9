// A transcode in which both sides cost: a Cinepak AVI read through the AVI
// input plug-in (Wine's Cinepak decoder, then the library's conversion to
// BGRA and the transcode's to BGR) into a YUY2 AVI written by the AVI
// output plug-in (the library's conversion to YUY2, then the plug-in's
// file writes), as aviutl-transcode runs it, with and without read-ahead,
// in turns, round after round.
//
// Beside them each side alone, per frame past a job's fixed costs (a job of
// all frames against one of a third of them): reading every frame and its
// audio as the job asks for them (d); the library's YUY2 conversion of one
// frame (c); writing from one frame kept in memory (c + w). Without
// read-ahead a frame costs d + c + w; with it the caller's side (d) and the
// plug-in's (w) run at once and share the conversion, so the best a frame
// can cost is max(d, w, (d + c + w) / 2). And the two sides at once on two
// threads that share nothing (the read thrown away, the write of the kept
// frame): what this machine and Wine allow two threads of this work.
//
// Then the same transcode with the output plug-in in a host process, with
// and without read-ahead on the caller's side (the host converts).
//
// The file is written into the folder given (scripts/bench gives a RAM
// disk, so that the disk's write-back, shared with whatever else runs,
// does not decide the plug-in's side), else the temporary folder.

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
#include "../../examples/common/filter_chain.hpp"
#include "kestrom/aviutl/plugins/input_plugin.hpp"
#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "pixels/bgr_to_yuy2.hpp"
#include "pixels/frame_layouts.hpp"
#include "platform/processor_affinity.hpp"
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

std::wstring PathIn(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty()) return TempPath(name);
    const bool separated = folder.back() == L'\\' || folder.back() == L'/';
    return folder + (separated ? L"" : L"\\") + L"kestrom_bench_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
           name;
}

// A copy of the AVI output plug-in under a name of its own, set to write
// YUY2 (its configuration record "KAVO", version 1, choice 1); removed
// afterwards with its configuration file and the file it wrote.
class Yuy2AviOutput {
public:
    explicit Yuy2AviOutput(const std::wstring& folder)
        : _path(TempPath(L"avi_output.auo")), _output(PathIn(folder, L"out.avi")) {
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

void RunTranscodeBenchmarks(int rounds, const std::wstring& clip, const std::wstring& outputFolder) {
    InputPlugin input((ExeFolder() + L"avi_input.aui").c_str());
    if (!input.OpenMediaFile(clip.c_str())) throw std::runtime_error("the AVI input plug-in cannot open the clip");
    const auto info = input.MediaFileInfo();
    const std::int32_t frames = info->InputImageFrameCount();
    const Yuy2AviOutput copy(outputFolder);
    OutputPlugin output(copy.Path().c_str());
    PluginHostOptions outOfProcess;
    outOfProcess.hosting = PluginHosting::OutOfProcess;
    OutputPlugin hosted(copy.Path().c_str(), outOfProcess);
    const std::atomic<bool> noAbort{false};

    const auto transcodeBy = [&](OutputPlugin& plugin, std::int32_t depth, std::int32_t count) {
        examples::MediaSource source(input, 0, count, copy.Output(), noAbort);
        plugin.ReadAheadDepth(depth);
        if (!plugin.Execute(&source)) throw std::runtime_error("the transcode failed");
    };
    const auto transcode = [&](std::int32_t depth, std::int32_t count) { transcodeBy(output, depth, count); };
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
    // The library's conversion of the clip's frame to YUY2, as the job does
    // it (full range, left chroma), repeated over a third of the frames.
    const std::int32_t width = info->InputImageWidth(), height = info->InputImageHeight();
    const std::vector<std::uint8_t> bgr(allFrames.GetOutputImage(0).begin(), allFrames.GetOutputImage(0).end());
    std::vector<std::uint8_t> yuy2(static_cast<std::size_t>(kernels::Yuy2Stride(width)) * height);
    const std::int32_t third = frames / 3;
    const auto convertAlone = [&] {
        for (std::int32_t n = 0; n < third; ++n) {
            kernels::BgrToYuy2(bgr, yuy2, width, height, kernels::Yuy2Range::Full, kernels::Yuy2Chroma::Left);
        }
    };
    // Each side alone at all frames and at a third of them: the difference
    // over the frames between is the cost of a frame, a job's fixed costs
    // (loading the plug-in, opening and closing the file) cancelled.
    enum Body {
        kWithout, kWith, kRead, kWrite, kBoth, kWithoutThird, kWithThird, kReadThird, kWriteThird, kConvert,
        kHostedWithout, kHostedWith
    };
    std::vector<std::vector<double>> times(12);
    const std::vector<std::function<void()>> bodies = {
        [&] { transcode(0, frames); },
        [&] { transcode(OutputPlugin::kReadAheadAsPluginAsks, frames); },
        [&] { readAlone(frames); },
        [&] { writeAlone(keptAll); },
        bothAtOnce,
        [&] { transcode(0, third); },
        [&] { transcode(OutputPlugin::kReadAheadAsPluginAsks, third); },
        [&] { readAlone(third); },
        [&] { writeAlone(keptThird); },
        convertAlone,
        [&] { transcodeBy(hosted, 0, frames); },
        [&] { transcodeBy(hosted, OutputPlugin::kReadAheadAsPluginAsks, frames); }};
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            bodies[i]();
            times[i].push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            // Removed untimed: replacing a long file costs the next job the
            // freeing of its blocks, the more the longer the file was.
            ::DeleteFileW(copy.Output().c_str());
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto fps = [&](double ms) { return frames * 1000.0 / ms; };
    const auto perFrame = [&](Body all, Body part) {
        return (median(times[all]) - median(times[part])) / (frames - third);
    };
    // Frames per second of each round's two jobs, which ran side by side,
    // and their ratio.
    std::vector<double> fpsWithout, fpsWith, ratios, hostedRatios;
    for (int round = 0; round < rounds; ++round) {
        fpsWithout.push_back(fps(times[kWithout][round]));
        fpsWith.push_back(fps(times[kWith][round]));
        ratios.push_back(times[kWithout][round] / times[kWith][round]);
        hostedRatios.push_back(times[kHostedWithout][round] / times[kHostedWith][round]);
    }
    const auto range = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return std::make_pair(v.front(), v.back());
    };
    SYSTEM_INFO system;
    ::GetSystemInfo(&system);
    const double without = perFrame(kWithout, kWithoutThird), with = perFrame(kWith, kWithThird);
    const double d = perFrame(kRead, kReadThird), cw = perFrame(kWrite, kWriteThird);
    const double c = median(times[kConvert]) / third, w = std::max(cw - c, 0.0);
    // The processors this process may use (a start under taskset shows in
    // its affinity mask, not in the system's count).
    const int usable = platform::UsableProcessorCount();
    std::printf("  transcode of %d frames of %d x %d Cinepak with 48 kHz audio into a YUY2 AVI (%d of %lu\n"
                "  processors usable), written to %ls; %d rounds in turns:\n",
                frames, width, height, usable, system.dwNumberOfProcessors,
                outputFolder.empty() ? L"the temporary folder" : outputFolder.c_str(), rounds);
    const auto [withoutLow, withoutHigh] = range(fpsWithout);
    const auto [withLow, withHigh] = range(fpsWith);
    std::printf("    without read-ahead %6.1f frames/s (rounds %.1f to %.1f), %.3f ms a frame past fixed costs\n",
                median(fpsWithout), withoutLow, withoutHigh, without);
    std::printf("    with read-ahead    %6.1f frames/s (rounds %.1f to %.1f), %.3f ms a frame\n", median(fpsWith),
                withLow, withHigh, with);
    std::printf("    each side alone, a frame: reading (decode, the transcode's conversion, audio) d = %.3f ms;\n"
                "    the YUY2 conversion c = %.3f ms; the plug-in's writing w = %.3f ms (writing alone, c + w,\n"
                "    %.3f ms); both sides at once on two threads sharing nothing %6.1f frames/s against %6.1f\n"
                "    one after the other\n",
                d, c, w, cw, fps(median(times[kBoth])), fps(median(times[kRead]) + median(times[kWrite])));
    const double ideal = (d + c + w) / std::max({d, w, (d + c + w) / 2});
    const double idealWorkerConverts = (d + c + w) / std::max(d + c, w);
    const auto [ratioLow, ratioHigh] = range(ratios);
    const double ratio = median(ratios);
    std::printf("    read-ahead speed-up %.2fx in frames per second (rounds %.2fx to %.2fx), %.2fx a frame past\n"
                "    fixed costs; at best (d + c + w) / max(d, w, (d + c + w) / 2) = %.2fx, or %.2fx were the\n"
                "    conversion all on the caller's side\n",
                ratio, ratioLow, ratioHigh, without / with, ideal, idealWorkerConverts);
    std::printf("    goal at least 1.6x on two or more processors: %s\n",
                usable < 2 ? "not applicable" : ratio >= 1.6 ? "met" : "NOT MET");
    const auto [hostedLow, hostedHigh] = range(hostedRatios);
    std::printf("  the same with the output plug-in in a host process: without read-ahead %6.1f frames/s, with\n"
                "    %6.1f frames/s; speed-up %.2fx (rounds %.2fx to %.2fx)\n",
                fps(median(times[kHostedWithout])), fps(median(times[kHostedWith])), median(hostedRatios),
                hostedLow, hostedHigh);
}

}  // namespace kestrom::bench
