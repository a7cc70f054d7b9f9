// Saves an output plug-in's configuration over and over until it is killed:
// the helper process of the configuration safety test. Arguments: the
// plug-in's path and the name of an event to set once the first save is
// done. Exits with 1 when a save fails.

#include <windows.h>

#include <cstdio>

#include "kestrom/aviutl/plugins/output_plugin.hpp"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: config_writer PLUGIN READY-EVENT\n");
        return 2;
    }
    // Held, so that the plug-in's state (which version it hands out next)
    // survives the library's unload after each save.
    if (::LoadLibraryW(argv[1]) == nullptr) return 1;
    kestrom::aviutl::plugins::OutputPlugin plugin(argv[1]);
    if (!plugin.SavePluginConfig()) return 1;
    HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
    if (ready == nullptr) return 1;
    ::SetEvent(ready);
    ::CloseHandle(ready);
    for (;;) {
        if (!plugin.SavePluginConfig()) return 1;
    }
}
