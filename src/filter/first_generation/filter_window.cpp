/*
 * Gives a filter a real window and carries that window's messages to its func_WndProc. Create
 * stores the address of the EditState in the window's user data, WindowProc reads it back for each
 * message, and reset clears it before the window goes. The state must therefore stay alive for as
 * long as the window is linked to it. SendFilterMessage goes round the window and calls
 * func_WndProc on the caller's own thread.
 */
#include "filter/first_generation/filter_window.hpp"

#include <mutex>
#include <string>
#include <system_error>

namespace kestrom::aviutl::plugins::filter::first_generation {
namespace {

constexpr const wchar_t* kClassName = L"KestromAviUtlFilterWindow";

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* state = reinterpret_cast<EditState*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // ownMessages is asked first, and a message it takes goes no further; the settings window uses
    // this for its own controls.
    if (state != nullptr && state->ownMessages && state->ownMessages(message, wparam, lparam)) return 0;
    if (state != nullptr && state->record != nullptr) {
        const auto proc = state->record->filter().func_WndProc;
        // The filter's answer is not used, so default handling follows whether or not it acted on
        // the message.
        if (proc != nullptr) proc(window, message, wparam, lparam, state, state->record->fp());
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// Finds the module that contains this code by the address of one of its functions. In a DLL that
// is not the executable's handle, which GetModuleHandleW(nullptr) would give.
HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&WindowProc), &module);
    return module;
}

void RegisterClassOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &WindowProc;
        windowClass.hInstance = ThisModule();
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kClassName;
        ::RegisterClassExW(&windowClass);
    });
}

}  // namespace

void FilterWindow::Create(EditState& state, HWND owner) {
    reset();
    RegisterClassOnce();
    const std::wstring title = state.record->Name();
    _window = ::CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                CW_USEDEFAULT, CW_USEDEFAULT, 320, 240, owner, nullptr, ThisModule(), nullptr);
    // Taken before the fallback below, so it is true only for a top-level window;
    // RunSettingsWindow refuses to start when it is false.
    state.windowCanShow = _window != nullptr;
    // A process without a desktop (a service, a run without a display)
    // cannot make top-level windows; a message-only window still gives the
    // filter a real handle to send to and to own its message boxes.
    if (_window == nullptr) {
        _window = ::CreateWindowExW(0, kClassName, title.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ThisModule(),
                                    nullptr);
    }
    if (_window == nullptr) {
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "CreateWindowExW");
    }
    // Set after creation: the messages of creation are the library's own.
    ::SetWindowLongPtrW(_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
}

// The state is detached first, so messages sent during destruction no longer reach the filter.
// DestroyWindow works only on the thread that made the window, so Create and reset belong on the
// same one.
void FilterWindow::reset() noexcept {
    if (_window == nullptr) return;
    ::SetWindowLongPtrW(_window, GWLP_USERDATA, 0);
    ::DestroyWindow(_window);
    _window = nullptr;
}

BOOL SendFilterMessage(EditState& state, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto proc = state.record->filter().func_WndProc;
    if (proc == nullptr) return FALSE;
    return proc(state.window, message, wparam, lparam, &state, state.record->fp());
}

}  // namespace kestrom::aviutl::plugins::filter::first_generation
