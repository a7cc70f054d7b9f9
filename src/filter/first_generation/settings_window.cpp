/*
 * Runs a filter's settings as a modal window built on the filter's own lasting window. Run saves
 * the values, adds controls, hooks ownMessages and pumps messages until Finish is called or the
 * loop is ended from outside. User changes pass from Handle through SettingsCalls::set, after
 * which Refresh shows whatever the record then holds. Teardown unhooks, removes the added controls
 * and, unless the user confirmed, sends the saved values back by the same route. The record is
 * thus the one source of what is shown.
 */
#include "filter/first_generation/settings_window.hpp"

#include <commctrl.h>

#include <string>
#include <vector>

#include "filter/filter_backend.hpp"
#include "filter/first_generation/filter_window.hpp"

namespace kestrom::aviutl::plugins::filter::first_generation {
namespace {

// Control ids of the library's own controls, clear of the filter's button
// messages (12004 and up) and of the ids real filters give their controls.
constexpr int kTrackId = 0x7000;
// Each of the three ranges is a base plus the track or check index, which is how Handle and
// Refresh get from a control to its slot and back.
constexpr int kNumberId = 0x7100;
constexpr int kCheckId = 0x7200;
constexpr int kRowHeight = 28;
constexpr int kWidth = 440;

class SettingsWindow {
public:
    SettingsWindow(EditState& state, HWND owner, const SettingsCalls& calls)
        : _state(state), _record(*state.record), _window(state.window), _owner(owner), _calls(calls) {}

    bool Run() {
        // Saved before the filter is told of the window, so Cancel also undoes values the filter
        // changes in answer to that message.
        SaveValues();
        Build();
        _state.ownMessages = [this](UINT message, WPARAM wparam, LPARAM lparam) {
            return Handle(message, wparam, lparam);
        };
        // Only an owner found enabled is disabled and later enabled again; one that was already
        // disabled stays that way.
        const bool ownerEnabled = _owner != nullptr && ::IsWindowEnabled(_owner);
        if (ownerEnabled) ::EnableWindow(_owner, FALSE);
        ::SetWindowLongPtrW(_window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(_owner));
        ::ShowWindow(_window, SW_SHOW);
        _state.windowShown = true;
        SendFilterMessage(_state, abi::kWmFilterChangeWindow);
        MSG message;
        while (!_done) {
            const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
            if (got <= 0) {
                // WM_QUIT belongs to the caller's loop: handed back, and the
                // window ends as cancelled.
                if (got == 0) ::PostQuitMessage(static_cast<int>(message.wParam));
                // Reached for GetMessageW's error answer, -1, as well as for WM_QUIT, 0.
                _confirmed = false;
                break;
            }
            // Gives Tab, the arrow keys and Escape their dialog meaning in a window that is not a
            // dialog; Escape reaches Handle as IDCANCEL. A message it has processed must not be
            // dispatched again.
            if (!::IsDialogMessageW(_window, &message)) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
        }
        ::ShowWindow(_window, SW_HIDE);
        _state.windowShown = false;
        // The hook captures this object, which ends when RunSettingsWindow returns, while the
        // window lives on.
        _state.ownMessages = nullptr;
        if (ownerEnabled) ::EnableWindow(_owner, TRUE);
        ::SetWindowLongPtrW(_window, GWLP_HWNDPARENT, 0);
        // Only the controls added here are destroyed. The window and any controls the filter made
        // on it stay for the next time.
        for (HWND control : _controls) ::DestroyWindow(control);
        SendFilterMessage(_state, abi::kWmFilterChangeWindow);
        if (!_confirmed) RestoreValues();
        return _confirmed;
    }

private:
    HWND Add(const wchar_t* type, const std::wstring& text, DWORD style, int x, int y, int w, int h, int id) {
        HWND control = ::CreateWindowExW(0, type, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, _window,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                         ::GetModuleHandleW(nullptr), nullptr);
        if (control != nullptr) {
            ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
            _controls.push_back(control);
        }
        return control;
    }

    void Build() {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
        ::InitCommonControlsEx(&controls);
        const FilterDescription description = Description();
        int y = 8;
        for (std::int32_t i = 0; i < _record.TrackCount(); ++i, y += kRowHeight) {
            // The label is never looked up again and takes -1; the number at the right gets its
            // own id because Refresh rewrites it.
            Add(L"STATIC", description.settings[static_cast<std::size_t>(i)].name, SS_LEFT, 8, y + 4, 120, 18, -1);
            // The range is set before the position, since a track bar confines its position to the
            // range in force: under the initial 0..100, a value of 200 would end up as 100.
            HWND bar = Add(TRACKBAR_CLASSW, L"", TBS_HORZ | TBS_NOTICKS | WS_TABSTOP, 130, y, 230, 24, kTrackId + i);
            ::SendMessageW(bar, TBM_SETRANGEMIN, FALSE, _record.TrackMinimum(i));
            ::SendMessageW(bar, TBM_SETRANGEMAX, FALSE, _record.TrackMaximum(i));
            ::SendMessageW(bar, TBM_SETPOS, TRUE, _record.Track(i));
            Add(L"STATIC", std::to_wstring(_record.Track(i)), SS_RIGHT, 364, y + 4, 60, 18, kNumberId + i);
        }
        for (std::int32_t i = 0; i < _record.CheckCount(); ++i, y += kRowHeight) {
            // Checks follow the tracks in the settings list: with 3 tracks, check 0 takes its name
            // from index 3.
            const std::wstring& name = description.settings[static_cast<std::size_t>(_record.TrackCount() + i)].name;
            DWORD style = WS_TABSTOP;
            if (_record.IsButton(i)) {
                style |= BS_PUSHBUTTON;
            } else {
                // These are the styles that do not change their own mark. A click only reports
                // BN_CLICKED, and Refresh then draws the state the record really has.
                style |= _record.IsRadio() ? BS_RADIOBUTTON : BS_CHECKBOX;
            }
            HWND box = Add(L"BUTTON", name, style, 8, y, _record.IsButton(i) ? 160 : 400, 24, kCheckId + i);
            if (!_record.IsButton(i)) {
                ::SendMessageW(box, BM_SETCHECK, _record.Check(i) ? BST_CHECKED : BST_UNCHECKED, 0);
            }
        }
        y += 8;
        Add(L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, kWidth - 184, y, 80, 26, IDOK);
        Add(L"BUTTON", L"キャンセル", BS_PUSHBUTTON | WS_TABSTOP, kWidth - 96, y, 80, 26, IDCANCEL);
        // This is the client area, to which AdjustWindowRectEx adds the frame. With 2 tracks and 1
        // check, y is 8 + 3 * 28 + 8 = 100 and the height 138.
        RECT frame{0, 0, kWidth, y + 26 + 12};
        ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(_window, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(::GetWindowLongPtrW(_window, GWL_EXSTYLE)));
        ::SetWindowPos(_window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    FilterDescription Description() const {
        FilterDescription description;
        _record.AppendSettings(description.settings);
        return description;
    }

    // The controls show what the record holds (the filter may change
    // values when told of another).
    void Refresh() {
        // Setting positions and marks from code raises no WM_HSCROLL or BN_CLICKED, so this does
        // not lead back into Handle.
        for (std::int32_t i = 0; i < _record.TrackCount(); ++i) {
            ::SendDlgItemMessageW(_window, kTrackId + i, TBM_SETPOS, TRUE, _record.Track(i));
            ::SetDlgItemTextW(_window, kNumberId + i, std::to_wstring(_record.Track(i)).c_str());
        }
        for (std::int32_t i = 0; i < _record.CheckCount(); ++i) {
            if (_record.IsButton(i)) continue;
            ::CheckDlgButton(_window, kCheckId + i, _record.Check(i) ? BST_CHECKED : BST_UNCHECKED);
        }
    }

    // Answers true only for what the library's controls and the close box send. False lets
    // WindowProc pass the message on, so controls the filter made itself keep working.
    bool Handle(UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_HSCROLL && lparam != 0) {
            const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lparam));
            if (id < kTrackId || id >= kTrackId + _record.TrackCount()) return false;
            const auto value = static_cast<std::int32_t>(::SendMessageW(reinterpret_cast<HWND>(lparam), TBM_GETPOS, 0, 0));
            // One drag sends many scroll messages, the last often with the position unchanged; the
            // filter is told only of a real change.
            if (value != _record.Track(id - kTrackId)) _calls.set(id - kTrackId, static_cast<double>(value));
            Refresh();
            return true;
        }
        if (message == WM_CLOSE) {
            // Taking WM_CLOSE here keeps DefWindowProcW from destroying the window, which Run only
            // hides.
            Finish(false);
            return true;
        }
        if (message != WM_COMMAND) return false;
        const int id = LOWORD(wparam);
        if (id == IDOK || id == IDCANCEL) {
            Finish(id == IDOK);
            return true;
        }
        if (id < kCheckId || id >= kCheckId + _record.CheckCount() || HIWORD(wparam) != BN_CLICKED) return false;
        const std::int32_t check = id - kCheckId;
        // Items count the tracks first: with 3 tracks, check 1 is item 4.
        const std::int32_t item = _record.TrackCount() + check;
        if (_record.IsButton(check)) {
            _calls.set(item, true);
        } else {
            // A check box asks for the opposite of its present value. A radio button always asks
            // for true, so clicking the one already on leaves it on.
            _calls.set(item, !(_record.Check(check) != 0) || _record.IsRadio());
        }
        Refresh();
        return true;
    }

    // Only sets flags: the loop in Run sees _done once the current message is finished and does
    // the teardown outside the window procedure.
    void Finish(bool confirmed) {
        _confirmed = confirmed;
        _done = true;
    }

    void SaveValues() {
        for (std::int32_t i = 0; i < _record.TrackCount(); ++i) _tracks.push_back(_record.Track(i));
        for (std::int32_t i = 0; i < _record.CheckCount(); ++i) _checks.push_back(_record.Check(i));
    }

    // Stops at the smaller of the saved and the present count, since the filter can change its
    // counts while the window is open, and sends only values that differ.
    void RestoreValues() {
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(_tracks.size()) && i < _record.TrackCount(); ++i) {
            if (_record.Track(i) != _tracks[static_cast<std::size_t>(i)]) {
                _calls.set(i, static_cast<double>(_tracks[static_cast<std::size_t>(i)]));
            }
        }
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(_checks.size()) && i < _record.CheckCount(); ++i) {
            // Buttons are passed over because setting one presses it.
            if (_record.IsButton(i) || _record.Check(i) == _checks[static_cast<std::size_t>(i)]) continue;
            _calls.set(_record.TrackCount() + i, _checks[static_cast<std::size_t>(i)] != 0);
        }
    }

    // State, record and calls are borrowed and must outlast Run.
    EditState& _state;
    FilterRecord& _record;
    HWND _window;
    HWND _owner;
    const SettingsCalls& _calls;
    std::vector<HWND> _controls;
    // Values at opening, indexed by slot; a button's entry is saved too, which keeps the indexes
    // aligned.
    std::vector<std::int32_t> _tracks;
    std::vector<std::int32_t> _checks;
    bool _done = false;
    bool _confirmed = false;
};

}  // namespace

bool RunSettingsWindow(EditState& state, HWND owner, const SettingsCalls& calls) {
    // The record must be checked before the constructor below, which dereferences it.
    if (state.window == nullptr || state.record == nullptr || !state.windowCanShow) return false;
    // One window at a time: a second call while it is shown (from a message
    // the filter handles) answers false.
    if (state.windowShown) return false;
    SettingsWindow window(state, owner, calls);
    return window.Run();
}

}  // namespace kestrom::aviutl::plugins::filter::first_generation
