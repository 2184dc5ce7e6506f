// The dialog services both programs' windows use: the common handling of
// dialog messages, icons, and reading and setting control texts.
#pragma once
#include <windows.h>

#include "runtime/text.h"

namespace vesperin {

// What every dialog of both programs does with its messages: the
// initialisation and the command ids are its own; WM_CLOSE ends it (the only
// way to), WM_SIZE is taken and ignored, and every other message goes to the
// dialog manager. Command ids without a handler, IDOK and IDCANCEL among
// them, do nothing, so Enter and Esc never close a window.
struct DialogHandlers {
    void (*init)(HWND dialog);
    void (*command)(HWND dialog, int id);
};
INT_PTR HandleDialogMessage(const DialogHandlers& handlers, HWND dialog, UINT message, WPARAM wParam);

void SetWindowIcons(HWND window, HICON icon);

// Puts a text into an edit box. Deciphered text can end in half of a
// double-byte character, which the system's conversion would run past.
void SetEditText(HWND dialog, int id, TextRef text);

// The text of a dialog control, whole, whatever its length.
Text ReadControlText(HWND dialog, int id);
// At most `maxBytes` bytes of a control's text (fixed-size fields).
Text ReadControlText(HWND dialog, int id, int32_t maxBytes);

}  // namespace vesperin
