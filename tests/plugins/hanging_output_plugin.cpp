// A second-generation output plug-in (.auo2) that hangs in the entry the
// test names (hanging_behaviour.hpp); its output call makes no callback
// before it hangs, and otherwise returns at once. It keeps its settings in
// the project configuration, so that loading them reaches the plug-in.

#include <windows.h>

#include "plugin_abi/second_generation_output_abi.hpp"
#include "plugins/hanging_behaviour.hpp"

namespace {

namespace abi2 = kestrom::aviutl::plugins::abi2;
using kestrom::aviutl::plugins::testing::HangIfAt;

abi2::PluginBool Output(abi2::OUTPUT_INFO*) {
    HangIfAt(L"output");
    return 1;
}

const wchar_t* ConfigText() {
    HangIfAt(L"configtext");
    return L"hanging: no";
}

abi2::PluginBool LoadProjectConfig(abi2::PROJECT_FILE*) {
    HangIfAt(L"loadconfig");
    return 1;
}

abi2::PluginBool SaveProjectConfig(abi2::PROJECT_FILE* project) {
    project->set_param_string("hanging", "no");
    return 1;
}

abi2::OUTPUT_PLUGIN_TABLE table{abi2::kOutputPluginVideo | abi2::kOutputPluginAudio | abi2::kOutputPluginProjectConfig,
                                L"Hanging Output",
                                L"Any file (*.*)\0*.*\0\0",
                                L"Hangs where it is told to",
                                &Output,
                                nullptr,
                                &ConfigText,
                                &LoadProjectConfig,
                                &SaveProjectConfig};

}  // namespace

extern "C" {

abi2::OUTPUT_PLUGIN_TABLE* GetOutputPluginTable() { return &table; }

abi2::PluginBool InitializePlugin(std::uint32_t) {
    HangIfAt(L"initialize");
    return 1;
}

void UninitializePlugin() {}

}  // extern "C"
