#pragma once

// The checks of an output plug-in: its table and texts, its configuration
// round trip, a short synthetic job and the file it writes, an abort in the
// middle, progress callbacks, and a job into a folder that does not exist.

#include "check_options.hpp"
#include "check_report.hpp"

namespace plugin_check {

void CheckOutputPlugin(const CheckOptions& options, CheckReport& report);

}  // namespace plugin_check
