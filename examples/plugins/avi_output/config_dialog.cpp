/*
 * Builds the settings dialog in memory, runs it modally and passes the choice on only after OK.
 * ShowConfigDialog lays the controls out with DialogTemplate and hands the dialog a pointer to a
 * working copy of the settings. DialogProc keeps that pointer with the window, sets the radio
 * buttons from the copy and writes the choice back into it on OK.
 */
#include "config_dialog.hpp"

#include <cstdint>
#include <vector>

namespace kestrom::examples::avi_output {

namespace {

constexpr WORD kIdBgr = 101;
constexpr WORD kIdYuy2 = 102;
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kStaticClass = 0x0082;

// A dialog template built in memory, so that the plug-in needs no resource
// compiler. The layout is DLGTEMPLATE followed by DLGITEMTEMPLATEs, each
// item starting on a 4-byte boundary.
class DialogTemplate {
public:
    // The header goes in first, and `items` has to equal the number of Add calls that follow. The
    // font size and face name at the end belong there only because DS_SETFONT is set.
    DialogTemplate(const wchar_t* title, short cx, short cy, WORD items) {
        PutDword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
        PutDword(0);  // extended style
        _words.push_back(items);
        PutShorts(0, 0, cx, cy);
        _words.push_back(0);  // no menu
        _words.push_back(0);  // standard dialog class
        PutText(title);
        _words.push_back(8);  // font size in points, then the face name
        PutText(L"MS Shell Dlg");
    }

    void Add(DWORD style, short x, short y, short cx, short cy, WORD id, WORD windowClass, const wchar_t* text) {
        // An odd number of words ends 2 bytes off the boundary: 25 words are 50 bytes, and one
        // more makes 52.
        if (_words.size() % 2 != 0) _words.push_back(0);
        PutDword(style | WS_CHILD | WS_VISIBLE);
        PutDword(0);
        PutShorts(x, y, cx, cy);
        _words.push_back(id);
        _words.push_back(0xFFFF);  // a predefined class by atom
        _words.push_back(windowClass);
        PutText(text);
        _words.push_back(0);  // no creation data
    }

    // Points into the vector, so it holds only until the next Add, which may move the storage.
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(_words.data()); }

private:
    void PutDword(DWORD value) {
        // Low word first, which is how a little-endian DWORD lies in memory.
        _words.push_back(LOWORD(value));
        _words.push_back(HIWORD(value));
    }
    void PutShorts(short a, short b, short c, short d) {
        for (short value : {a, b, c, d}) _words.push_back(static_cast<WORD>(value));
    }
    void PutText(const wchar_t* text) {
        for (; *text != L'\0'; ++text) _words.push_back(static_cast<WORD>(*text));
        _words.push_back(0);
    }

    // WORD storage from the heap is aligned for DWORDs, as the template needs.
    std::vector<WORD> _words;
};

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            const auto* config = reinterpret_cast<const AviOutputConfig*>(lParam);
            ::CheckRadioButton(dialog, kIdBgr, kIdYuy2, config->video == VideoChoice::Yuy2 ? kIdYuy2 : kIdBgr);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                // For WM_COMMAND, lParam does not carry the settings, so the pointer comes from
                // where WM_INITDIALOG stored it.
                auto* config = reinterpret_cast<AviOutputConfig*>(::GetWindowLongPtrW(dialog, DWLP_USER));
                config->video = ::IsDlgButtonChecked(dialog, kIdYuy2) == BST_CHECKED ? VideoChoice::Yuy2 : VideoChoice::Bgr24;
                ::EndDialog(dialog, 1);
                return TRUE;
            }
            // Esc and the caption's close button arrive here too, as the dialog manager turns them
            // into IDCANCEL.
            if (LOWORD(wParam) == IDCANCEL) {
                ::EndDialog(dialog, 0);
                return TRUE;
            }
            break;
        default: break;
    }
    return FALSE;
}

// Finds the module by the address of a function inside it, which gives the DLL rather than the
// host's executable. The reference count is left alone, so the handle must not be freed.
HINSTANCE OwnModule() {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&DialogProc), &module);
    return module;
}

}  // namespace

bool ShowConfigDialog(HWND parent, HINSTANCE module, AviOutputConfig& config) {
    DialogTemplate layout(L"AVI File Writer", 178, 80, 5);
    // The label is never looked up, so it needs no id of its own.
    layout.Add(0, 7, 7, 164, 9, 0xFFFF, kStaticClass, L"Video format written:");
    layout.Add(BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 20, 157, 10, kIdBgr, kButtonClass,
               L"24-bit RGB, uncompressed");
    // Without WS_GROUP this button joins the group of the one above, so choosing either clears the
    // other. The WS_GROUP on OK ends the group.
    layout.Add(BS_AUTORADIOBUTTON, 14, 34, 157, 10, kIdYuy2, kButtonClass, L"YUY2 (4:2:2), two thirds the size");
    layout.Add(BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 67, 58, 50, 14, IDOK, kButtonClass, L"OK");
    layout.Add(BS_PUSHBUTTON | WS_TABSTOP, 121, 58, 50, 14, IDCANCEL, kButtonClass, L"Cancel");

    // The dialog edits a copy, so the caller's settings change only after OK.
    AviOutputConfig edited = config;
    const INT_PTR result = ::DialogBoxIndirectParamW(module != nullptr ? module : OwnModule(), layout.Get(), parent,
                                                     &DialogProc, reinterpret_cast<LPARAM>(&edited));
    // Cancel gives 0 and a dialog that could not be created gives -1 or 0, so 1 can only mean OK.
    if (result != 1) return false;
    config = edited;
    return true;
}

}  // namespace kestrom::examples::avi_output
