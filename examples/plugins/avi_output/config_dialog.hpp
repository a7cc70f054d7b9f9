#pragma once

// The plug-in's settings dialog: the choice of the video format written.

#include <windows.h>

#include "avi_output_config.hpp"

namespace kestrom::examples::avi_output {

// Shows the dialog, owned by `parent` (may be null), and blocks until it
// closes. On OK stores the choice in `config` and returns true; on Cancel,
// or when the dialog cannot be shown, leaves `config` alone and returns false.
bool ShowConfigDialog(HWND parent, HINSTANCE module, AviOutputConfig& config);

}  // namespace kestrom::examples::avi_output
