// A first-generation output plug-in (.auo, 32-bit) that hangs in the entry
// the test names (hanging_behaviour.hpp); its output call makes no callback
// before it hangs. Its settings are one byte, so that loading them reaches
// the plug-in.

#include <windows.h>

#include "plugin_abi/output_plugin_abi.hpp"
#include "plugins/hanging_behaviour.hpp"

namespace {

namespace abi = kestrom::aviutl::plugins::abi;
using kestrom::aviutl::plugins::testing::HangIfAt;

int KESTROM_CDECL Init() {
    HangIfAt(L"initialize");
    return 1;
}

int KESTROM_CDECL Exit() { return 1; }

int KESTROM_CDECL Output(abi::OUTPUT_INFO*) {
    HangIfAt(L"output");
    return 1;
}

int KESTROM_CDECL ConfigGet(void* data, int size) {
    if (data != nullptr && size >= 1) *static_cast<char*>(data) = 'h';
    return 1;
}

int KESTROM_CDECL ConfigSet(void*, int size) {
    HangIfAt(L"loadconfig");
    return size;
}

abi::OUTPUT_PLUGIN_TABLE table{abi::kOutputTypeVideo | abi::kOutputTypeAudio,
                               "Hanging Output",
                               "Any file (*.*)\0*.*\0\0",
                               "Hangs where it is told to",
                               &Init,
                               &Exit,
                               &Output,
                               nullptr,
                               &ConfigGet,
                               &ConfigSet,
                               {}};

}  // namespace

extern "C" abi::OUTPUT_PLUGIN_TABLE* KESTROM_STDCALL GetOutputPluginTable() { return &table; }
