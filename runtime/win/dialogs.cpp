#include "runtime/win/dialogs.h"

namespace vesperin {

INT_PTR HandleDialogMessage(const DialogHandlers& handlers, HWND dialog, UINT message, WPARAM wParam) {
    switch (message) {
        case WM_INITDIALOG:
            handlers.init(dialog);
            return TRUE;
        case WM_COMMAND:
            handlers.command(dialog, LOWORD(wParam));
            return TRUE;
        case WM_CLOSE:
            EndDialog(dialog, 0);
            return TRUE;
        case WM_SIZE:
            return TRUE;
        default:
            return FALSE;
    }
}

void SetWindowIcons(HWND window, HICON icon) {
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
}

void SetEditText(HWND dialog, int id, TextRef text) {
    SetDlgItemTextA(dialog, id, CompleteLastCharacter(text).c_str());
}

Text ReadControlText(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    const int length = control != nullptr ? GetWindowTextLengthA(control) : 0;
    if (length <= 0) return Text();
    // The length may be an overestimate for double-byte text; the copy
    // stops at the terminator either way.
    char* buffer = static_cast<char*>(Allocate(length + 1));
    GetWindowTextA(control, buffer, length + 1);
    return Text::Adopt(buffer);
}

Text ReadControlText(HWND dialog, int id, int32_t maxBytes) {
    char* buffer = static_cast<char*>(Allocate(maxBytes + 1));
    GetDlgItemTextA(dialog, id, buffer, maxBytes + 1);
    return Text::Adopt(buffer);
}

}  // namespace vesperin
