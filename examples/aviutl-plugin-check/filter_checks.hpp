#pragma once

// The checks of a filter plug-in (.auf2, or each filter a DLL carries): its
// table and every setting, frames at default settings of several sizes and
// the size rules, the same frame twice, repeated calls with the threads and
// memory of the process they run in, audio blocks of several lengths, and
// the settings text round trip. The checks run the filter in process in a
// child process of the checker (so that the checks can measure the process
// the filter runs in): a crash or hang there is the finding of the check it
// was in, and a new child goes on with the next check.

#include <string>
#include <vector>

#include "check_options.hpp"
#include "check_report.hpp"

namespace plugin_check {

// The option that makes this program the filter checks' child:
// --filter-child RESULTS PLUGIN FIRST_STEP CYCLES
inline constexpr const wchar_t* kFilterChildOption = L"--filter-child";

void CheckFilterPlugin(const CheckOptions& options, CheckReport& report);

int FilterChildMain(const std::wstring& resultsPath, const std::wstring& pluginPath, int firstStep, int cycles);

}  // namespace plugin_check
