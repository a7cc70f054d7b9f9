#pragma once

// The checks of an input plug-in: its table and texts, opens of a missing
// file, a non-media file and each media file given, and per opened file its
// description, frames, audio, open/read/close cycles and a read after close.

#include "check_options.hpp"
#include "check_report.hpp"

namespace plugin_check {

void CheckInputPlugin(const CheckOptions& options, CheckReport& report);

}  // namespace plugin_check
