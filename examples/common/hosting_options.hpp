#pragma once

// The hosting options of the example programs: --out-of-process runs every
// plug-in in a host process (a crash there cannot end the program), and
// --host-folder names the folder of kestrom-aviutl-host32.exe and -host64.exe
// (by default beside the program). A plug-in of the other bitness always
// runs in a host process.

#include <kestrom/aviutl/plugins.hpp>

#include <string>

namespace examples {

inline constexpr const wchar_t* kHostingHelp =
    L"  --out-of-process\n"
    L"                  run the plug-ins in host processes, also those of this program's bitness\n"
    L"  --host-folder D  the folder of kestrom-aviutl-host32.exe and -host64.exe (default: beside\n"
    L"                  the program); plug-ins of the other bitness run there";

// Takes argument `i` (and the folder after --host-folder) when it is a
// hosting option: true, with `i` on the last argument taken, or `bad` set
// when the folder is missing.
inline bool ParseHostingOption(int argc, wchar_t** argv, int& i, kestrom::aviutl::plugins::PluginHostOptions& options,
                               bool& bad) {
    const std::wstring arg = argv[i];
    if (arg == L"--out-of-process") {
        options.hosting = kestrom::aviutl::plugins::PluginHosting::OutOfProcess;
        return true;
    }
    if (arg == L"--host-folder") {
        if (i + 1 >= argc) {
            bad = true;
            return true;
        }
        options.hostFolder = argv[++i];
        return true;
    }
    return false;
}

}  // namespace examples
