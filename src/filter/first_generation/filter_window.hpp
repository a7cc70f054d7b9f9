#pragma once

// The filter's own window (fp->hwnd): real, hidden, made before func_init,
// since filters show message boxes on it and make their dialogs its
// children there. The window's messages go on to func_WndProc, as in the
// editor; the library's own filter messages are handed to func_WndProc
// directly by the backend (SendMessage from another thread would wait for
// this window's thread to pump).

#include <windows.h>

#include "filter/first_generation/edit_state.hpp"

namespace kestrom::aviutl::plugins::filter::first_generation {

class FilterWindow {
public:
    FilterWindow() = default;
    // Makes the window (after reset()). Raises std::system_error when it
    // cannot be made.
    void Create(EditState& state, HWND owner);
    FilterWindow(const FilterWindow&) = delete;
    FilterWindow& operator=(const FilterWindow&) = delete;
    ~FilterWindow() { reset(); }

    HWND get() const noexcept { return _window; }
    void reset() noexcept;

private:
    HWND _window = nullptr;
};

// func_WndProc(message) where the filter has one; its answer, else FALSE.
BOOL SendFilterMessage(EditState& state, UINT message, WPARAM wparam = 0, LPARAM lparam = 0);

}  // namespace kestrom::aviutl::plugins::filter::first_generation
