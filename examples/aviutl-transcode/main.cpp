// aviutl-transcode: reads a media file through an AviUtl input plug-in and
// writes it through an AviUtl output plug-in: the 32-bit build hosts plug-ins
// of the first generation (.aui, .auo) in process, the 64-bit build those of
// the second (.aui2, .auo2).
//
//   aviutl-transcode INPUT.aui|.aui2 MEDIA OUTPUT.auo|.auo2 OUTFILE [--config] [--frames FIRST-LAST] [--force]
//                    [--yuy2-range full|limited] [--no-read-ahead] [--out-of-process] [--host-folder DIR]
//                    [--filter FILTER[:N] [--set NAME=VALUE]...]...
//
// Filters run on every frame and on the audio, in the order given.
//
// Plug-ins of the other bitness (the other generation's, say) run in a host
// process of the library's own; --host-folder says where its program is.
//
// The next frames are read and converted on a second thread while the
// output plug-in writes the current one (the job's read-ahead); the input
// plug-in is then called from that thread only, one call at a time.
//
// Ctrl-C stops the job through the plug-in's abort query; a partial file that
// did not exist before is removed, nothing else is touched.

#include <kestrom/aviutl/plugins.hpp>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "../common/console_text.hpp"
#include "../common/filter_chain.hpp"
#include "../common/hosting_options.hpp"
#include "../common/yuy2_range.hpp"
#include "media_source.hpp"
#include "progress_bar.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using examples::PrintError;
using examples::PrintLine;

std::atomic<bool> abortRequested{false};

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        abortRequested = true;
        return TRUE;
    }
    return FALSE;
}

// The plug-in file names of the generation this build hosts.
constexpr const wchar_t* kPlugins = sizeof(void*) == 8 ? L"INPUT.aui2 MEDIA OUTPUT.auo2" : L"INPUT.aui MEDIA OUTPUT.auo";

const std::wstring kUsage =
    std::wstring(L"usage: aviutl-transcode ") + kPlugins +
    std::wstring(L" OUTFILE [--config] [--frames FIRST-LAST] [--force]\n"
                 L"                        [--yuy2-range full|limited] [--no-read-ahead] [--out-of-process]\n"
                 L"                        [--host-folder DIR] [--filter FILTER[:N] [--set NAME=VALUE]...]...\n"
                 L"  --config        show the output plug-in's settings dialog first\n"
                 L"  --frames A-B    only frames A to B (inclusive, counted from 0)\n"
                 L"  --force         replace OUTFILE if it exists\n"
                 L"  --no-read-ahead read each frame only when the output plug-in asks for it, on its\n"
                 L"                  thread (by default the next frames are read and converted on a\n"
                 L"                  second thread while the plug-in writes the current one)\n") +
    examples::kYuy2RangeHelp + L"\n                  (both the frames read and the frames written)\n" + examples::kFilterHelp +
    L"\n" + examples::kHostingHelp;

struct Options {
    std::wstring inputPlugin, media, outputPlugin, outputFile;
    bool config = false;
    bool force = false;
    bool readAhead = true;
    Yuy2ScaleType yuy2Range = Yuy2ScaleType::Full;
    PluginHostOptions hosting;
    std::optional<std::pair<std::int32_t, std::int32_t>> frames;
    std::vector<examples::FilterChoice> filters;
};

std::optional<Options> Parse(int argc, wchar_t** argv) {
    Options options;
    std::vector<std::wstring> positional;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        bool bad = false;
        if (examples::ParseHostingOption(argc, argv, i, options.hosting, bad) ||
            examples::ParseFilterOption(argc, argv, i, options.filters, bad)) {
            if (bad) return std::nullopt;
        } else if (arg == L"--config") {
            options.config = true;
        } else if (arg == L"--force") {
            options.force = true;
        } else if (arg == L"--no-read-ahead") {
            options.readAhead = false;
        } else if (arg == L"--yuy2-range") {
            const auto range = examples::ParseYuy2Range(i + 1 < argc ? argv[++i] : nullptr);
            if (!range) return std::nullopt;
            options.yuy2Range = *range;
        } else if (arg == L"--frames" && i + 1 < argc) {
            int first = 0, last = 0;
            wchar_t tail = 0;
            if (swscanf(argv[++i], L"%d-%d%lc", &first, &last, &tail) != 2 || first < 0 || last < first) {
                return std::nullopt;
            }
            options.frames = std::pair(first, last);
        } else if (!arg.empty() && arg[0] == L'-') {
            return std::nullopt;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 4) return std::nullopt;
    options.inputPlugin = positional[0];
    options.media = positional[1];
    options.outputPlugin = positional[2];
    options.outputFile = positional[3];
    return options;
}

bool FileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int Transcode(const Options& options) {
    InputPlugin input(options.inputPlugin.c_str(), options.hosting);
    OutputPlugin output(options.outputPlugin.c_str(), options.hosting);
    examples::FilterChain filters(options.filters, options.hosting);
    input.Yuy2Scale(options.yuy2Range);
    output.Yuy2Scale(options.yuy2Range);
    output.ReadAheadDepth(options.readAhead ? OutputPlugin::kReadAheadAsPluginAsks : 0);
    if (!input.OpenMediaFile(options.media.c_str())) {
        PrintError(L"error: " + input.PluginName() + L" cannot open " + options.media);
        return 3;
    }
    auto info = input.MediaFileInfo();
    std::int32_t first = 0;
    std::int32_t count = info->InputImageFrameCount();
    if (options.frames) {
        if (options.frames->first >= count) {
            PrintError(L"error: the file has only " + std::to_wstring(count) + L" frames");
            return 2;
        }
        first = options.frames->first;
        count = std::min(options.frames->second + 1, count) - first;
    }
    if (FileExists(options.outputFile) && !options.force) {
        PrintError(L"error: " + options.outputFile + L" exists; add --force to replace it");
        return 2;
    }
    if (options.config && output.HasConfig() && !output.ShowConfig(::GetConsoleWindow())) {
        PrintError(L"settings dialog cancelled");
        return 5;
    }

    const bool existedBefore = FileExists(options.outputFile);
    examples::MediaSource source(input, first, count, options.outputFile, abortRequested, &filters);
    examples::ProgressBar bar;
    source.FrameProgress([&bar](std::int32_t done, std::int32_t total) {
        bar.Show(done, total);
        return true;
    });
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    PrintLine(L"Writing " + options.outputFile + L" with " + output.PluginName() + L" (" +
              std::to_wstring(count) + L" frames)");
    const bool written = output.Execute(&source);
    bar.Finish();
    if (abortRequested) {
        if (!existedBefore && FileExists(options.outputFile)) ::DeleteFileW(options.outputFile.c_str());
        PrintError(L"aborted");
        return 130;
    }
    if (!written) {
        PrintError(L"error: " + output.PluginName() + L" reported a failure writing " + options.outputFile);
        return 4;
    }
    PrintLine(L"Done: " + options.outputFile);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const auto options = Parse(argc, argv);
    if (!options) {
        PrintError(kUsage);
        return 2;
    }
    try {
        return Transcode(*options);
    } catch (const std::exception& e) {
        PrintError(L"error: " + examples::MessageOf(e));
        return 1;
    }
}
