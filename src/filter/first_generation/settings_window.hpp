#pragma once

// The settings window of a first-generation filter, like the editor's: the
// filter's own window (fp->hwnd, where the filter may draw controls of its
// own) shown modal to the caller's window, with a track bar and its number
// for each track, a check box, radio button or push button for each check,
// and OK / Cancel. Changes reach the filter at once, as in the editor;
// Cancel puts the values back. The user ends the wait (OK, Cancel, closing
// the window); a WM_QUIT posted to the thread ends it as Cancel.

#include <windows.h>

#include <cstdint>
#include <functional>

#include "filter/first_generation/edit_state.hpp"
#include "kestrom/aviutl/plugins/filter_plugin.hpp"

namespace kestrom::aviutl::plugins::filter::first_generation {

struct SettingsCalls {
    // Sets item (tracks first, then checks; a button's true presses it).
    std::function<void(std::int32_t item, const FilterValue& value)> set;
};

// True when the user confirmed. False at once where the window cannot be
// shown (a message-only window: no desktop).
bool RunSettingsWindow(EditState& state, HWND owner, const SettingsCalls& calls);

}  // namespace kestrom::aviutl::plugins::filter::first_generation
