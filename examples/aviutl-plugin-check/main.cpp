// aviutl-plugin-check: a conformance checker for AviUtl input and output
// plug-ins of either generation and bitness, and for filters. Every input
// and output plug-in runs in a host process of the library's own, every
// filter in a child process of the checker, so that a crash or a hang
// is a finding of the check it happened in and the run goes on.
//
//   aviutl-plugin-check PLUGIN [MEDIA...] [--call-timeout MS] [--load-timeout MS] [--cycles N] [--json FILE] [--junit FILE]
//                       [--media-sample] [--work-folder DIR] [--host-folder DIR]
//
// Exit status: 0 when no check failed, crashed or hung; 1 when one did; 2 for
// bad arguments.

#include <kestrom/aviutl/plugins.hpp>

#include <windows.h>

#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <optional>
#include <string>

#include "../common/console_text.hpp"
#include "../common/hosting_options.hpp"
#include "../common/plugin_generation.hpp"
#include "check_options.hpp"
#include "check_report.hpp"
#include "filter_checks.hpp"
#include "input_checks.hpp"
#include "media_sample.hpp"
#include "output_checks.hpp"
#include "raw_probe.hpp"
#include "text_checks.hpp"

namespace {

using namespace plugin_check;
using examples::PrintError;

// Printed when Parse refuses the command line. The defaults quoted here are plain text, so a
// default changed in CheckOptions has to be changed here as well.
const std::wstring kUsage =
    std::wstring(L"usage: aviutl-plugin-check PLUGIN [MEDIA...] [options]\n"
                 L"  PLUGIN          an input (.aui, .aui2) or output (.auo, .auo2) plug-in of either bitness,\n"
                 L"                  or a filter (.auf2, or the filters of a .aux2 package)\n"
                 L"  MEDIA           files the input plug-in should read\n"
                 L"  --call-timeout MS  how long one call into the plug-in may take before it counts as a\n"
                 L"                  hang (default 10000)\n"
                 L"  --load-timeout MS  how long a plug-in's load (its host process started) may take\n"
                 L"                  (default 30000, and never less than the call limit)\n"
                 L"  --cycles N      open/read/close cycles for the leak check (default 200)\n"
                 L"  --json FILE     write the findings as JSON\n"
                 L"  --junit FILE    write the findings as JUnit XML\n"
                 L"  --media-sample  also check two small AVI files of the checker's own (24-bit RGB and YUY2\n"
                 L"                  video, 16-bit PCM audio), written into the work folder\n"
                 L"  --work-folder D where the checker writes its files (default: a new temporary folder,\n"
                 L"                  removed at the end)\n"
                 L"  --host-folder D the folder of kestrom-aviutl-host32.exe and -host64.exe (default: beside\n"
                 L"                  the program), and for 32-bit plug-ins of a 64-bit checker (or the other\n"
                 L"                  way round) of the other build's aviutl-plugin-check.exe");

// Decided from the file extension alone, before the plug-in is loaded.
enum class Kind { Input, Output, Filter };

// Gives the last extension with its dot in lower case, so that "X.AUI2" gives ".aui2" and wmain
// compares against one spelling each. A path without an extension gives an empty text.
std::wstring Extension(const std::wstring& path) {
    std::wstring ext = std::filesystem::path(path).extension().wstring();
    for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
    return ext;
}

// Accepts a whole decimal number from 1 to 100000000: "250" gives 250, while "", "0", "-5" and
// "10s" give nothing. wcstol leaves `end` at the start when it read no digit, and short of the
// terminator when other text follows the digits. A number too large for a long comes back as
// LONG_MAX, which the upper limit refuses.
std::optional<int> Number(const wchar_t* text) {
    wchar_t* end = nullptr;
    const long value = std::wcstol(text, &end, 10);
    if (end == text || *end != L'\0' || value < 1 || value > 100000000) return std::nullopt;
    return static_cast<int>(value);
}

struct Arguments {
    CheckOptions check;
    std::wstring json, junit;
    bool mediaSample = false;
    // True while the work folder is the checker's to make and to delete. --work-folder clears it,
    // and wmain then leaves that folder and its files in place.
    bool ownWorkFolder = true;
};

// One pass from left to right: the first bare argument is the plug-in, the later ones are media.
// An unknown option, a missing value, a bad number or no plug-in at all gives an empty result. An
// option given twice keeps its last value.
std::optional<Arguments> Parse(int argc, wchar_t** argv) {
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        bool bad = false;
        // Takes the next argument as it stands and moves `i` past it, so that the loop does not
        // read it again as an option or a path. At the end of the line it returns an empty text
        // and sets `bad`: Number refuses the empty text at once, and the text options are caught
        // by the test at the foot of the loop.
        auto value = [&]() -> const wchar_t* {
            if (i + 1 >= argc) {
                bad = true;
                return L"";
            }
            return argv[++i];
        };
        if (arg == L"--call-timeout" || arg == L"--cycles" || arg == L"--load-timeout") {
            const auto number = Number(value());
            if (!number) return std::nullopt;
            (arg == L"--cycles"         ? args.check.cycles
             : arg == L"--load-timeout" ? args.check.loadTimeoutMilliseconds
                                        : args.check.callTimeoutMilliseconds) = *number;
        } else if (arg == L"--json") {
            args.json = value();
        } else if (arg == L"--junit") {
            args.junit = value();
        } else if (arg == L"--work-folder") {
            args.check.workFolder = value();
            args.ownWorkFolder = false;
        } else if (arg == L"--media-sample") {
            args.mediaSample = true;
        } else if (arg == L"--host-folder") {
            args.check.host.hostFolder = value();
        } else if (arg.rfind(L"--", 0) == 0) {
            // Reached only after the known options were compared, so a misspelt option ends the
            // parse instead of being taken for a plug-in or media path.
            return std::nullopt;
        } else if (args.check.pluginPath.empty()) {
            args.check.pluginPath = arg;
        } else {
            args.check.media.push_back(arg);
        }
        if (bad) return std::nullopt;
    }
    if (args.check.pluginPath.empty()) return std::nullopt;
    return args;
}

// Makes a folder named after the process id and a counter, below the user's temporary folder or,
// failing that, the current one. Returns an empty text on failure, which wmain reports as a
// missing work folder.
std::wstring NewTemporaryFolder() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    std::filesystem::path base = length > 0 ? std::filesystem::path(std::wstring(temp, length))
                                            : std::filesystem::current_path();
    for (int n = 0;; ++n) {
        auto folder = base / (L"aviutl-plugin-check-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(n));
        std::error_code error;
        // create_directory returns false without an error when the folder is already there, and
        // then the next number is tried. A real error ends the search at once, and so does finding
        // the numbers 0 to 101 all taken.
        if (std::filesystem::create_directory(folder, error)) return folder.wstring();
        if (error || n > 100) return {};
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // The checker starts itself again with these internal options. They are tested before Parse,
    // which would refuse them as unknown, and the child's result becomes the exit status directly.
    if (argc == 6 && std::wstring(argv[1]) == kFilterChildOption) {
        return FilterChildMain(argv[2], argv[3], std::stoi(argv[4]), std::stoi(argv[5]));
    }
    if (argc >= 4 && std::wstring(argv[1]) == kRawProbeOption) {
        return RawProbeMain(argv[2], argv[3], std::vector<std::wstring>(argv + 4, argv + argc));
    }
    auto parsed = Parse(argc, argv);
    if (!parsed) {
        PrintError(kUsage);
        return 2;
    }
    Arguments& args = *parsed;
    CheckOptions& options = args.check;
    if (!std::filesystem::exists(options.pluginPath)) {
        PrintError(L"aviutl-plugin-check: no such plug-in: " + options.pluginPath);
        return 2;
    }
    // Other processes are handed these paths, and an absolute path names the same file whatever
    // their current folder is.
    options.pluginPath = std::filesystem::absolute(options.pluginPath).wstring();
    for (auto& media : options.media) media = std::filesystem::absolute(media).wstring();
    const std::wstring ext = Extension(options.pluginPath);
    // Input is what remains: a file with an unknown extension, or with none, goes to the input
    // checks.
    Kind kind = Kind::Input;
    if (ext == L".auo" || ext == L".auo2") kind = Kind::Output;
    if (ext == L".auf" || ext == L".auf2" || ext == L".aux2") kind = Kind::Filter;
    if (args.ownWorkFolder) {
        options.workFolder = NewTemporaryFolder();
    } else {
        std::error_code error;
        std::filesystem::create_directories(options.workFolder, error);
    }
    if (options.workFolder.empty() || !std::filesystem::is_directory(options.workFolder)) {
        PrintError(L"aviutl-plugin-check: no work folder: " + options.workFolder);
        return 2;
    }
    options.workFolder = std::filesystem::absolute(options.workFolder).wstring();

    const std::string plugin = FileNameOf(options.pluginPath);
    std::printf("aviutl-plugin-check %s (%s generation), call limit %d ms, %d cycles\n", plugin.c_str(),
                Utf8(examples::PluginGeneration(options.pluginPath)).c_str(), options.callTimeoutMilliseconds,
                options.cycles);
    CheckReport report;
    if (args.mediaSample) {
        if (kind == Kind::Input) {
            // Written before the input checks start, so that the samples are checked like the
            // media given on the command line. A sample that could not be written adds a failed
            // result to the report and no path to the list.
            for (const auto& sample : WriteMediaSamples(options.workFolder, report)) options.media.push_back(sample);
        } else {
            std::printf("(--media-sample is for input plug-ins; not written)\n");
        }
    }
    if (kind == Kind::Input) {
        CheckInputPlugin(options, report);
    } else if (kind == Kind::Output) {
        CheckOutputPlugin(options, report);
    } else {
        CheckFilterPlugin(options, report);
    }
    report.PrintSummary(plugin);

    // A report file that cannot be written turns a clean run into status 1, so that a script
    // waiting for the file notices.
    int status = report.Failures() == 0 ? 0 : 1;
    if (!args.json.empty() && !report.WriteJson(args.json, plugin)) {
        PrintError(L"aviutl-plugin-check: could not write " + args.json);
        status = 1;
    }
    if (!args.junit.empty() && !report.WriteJUnit(args.junit, plugin)) {
        PrintError(L"aviutl-plugin-check: could not write " + args.junit);
        status = 1;
    }
    // Last, because the checks leave their files in this folder. A removal that fails, as when a
    // file is still held open, is ignored and does not change the status.
    if (args.ownWorkFolder) {
        std::error_code error;
        std::filesystem::remove_all(options.workFolder, error);
    }
    return status;
}
