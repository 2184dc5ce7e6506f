// What the builder's and the viewer's main windows share: icons, the
// caption, reading dialog texts, and the notes commands New, Save, Open
// and About on edit box 1004 and data.txt.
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

// Prepares edit box 1004 of a main window: no length limit for typing or
// pasting, and Esc does not close the window.
void PrepareMainEdit(HWND window);

// Puts a text into an edit box. Deciphered text can end in half of a
// double-byte character, which the system's conversion would run past.
void SetEditText(HWND dialog, int id, TextRef text);

// The text of a dialog control, whole, whatever its length.
Text ReadControlText(HWND dialog, int id);
// At most `maxBytes` bytes of a control's text (fixed-size fields).
Text ReadControlText(HWND dialog, int id, int32_t maxBytes);

// Runs About, New, Save or Open for `id`, in that order of comparison;
// false when `id` is none of them.
bool RunNotesCommand(HWND window, int id);

// The maker's contact line shown by About.
Text AboutText();

}  // namespace vesperin
