// The dialog services both programs' windows use: running a dialog with its
// data, the common handling of dialog messages, icons, and control texts.
#pragma once
#include <windows.h>

#include "runtime/text.h"
#include "win/utf16.h"

namespace vesperin {

// What every dialog of both programs does with its messages: the
// initialisation and the command ids are its own; WM_CLOSE ends it (the only
// way to), WM_SIZE is taken and ignored, and every other message goes to the
// dialog manager. Command ids without a handler, IDOK and IDCANCEL among
// them, do nothing, so Enter and Esc never close a window. `data` is the
// pointer the dialog was run with.
struct DialogHandlers {
    void (*init)(HWND dialog, void* data);
    void (*command)(HWND dialog, void* data, int id);
};
INT_PTR HandleDialogMessage(const DialogHandlers& handlers, HWND dialog, UINT message, WPARAM wParam,
                            LPARAM lParam);

// Runs a dialog template of the program modally, without an owner, with
// `data` handed to its procedure; returns what EndDialog was given.
INT_PTR RunDialog(int templateId, DLGPROC procedure, void* data);

void SetWindowIcons(HWND window);

// A window's caption. Sent as WM_SETTEXT, which is all SetWindowTextW does
// for a window of this process: the classic viewer's import section has no
// room for that import.
inline void SetCaption(HWND window, const wchar_t* caption) {
    SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(caption));
}

// Puts a GBK text into a control (ToWideForDisplay: half of a double-byte
// character at its end shows as "?").
void SetControlText(HWND dialog, int id, TextRef text);

// The whole text of a dialog control, as UTF-16.
WideText ControlText(HWND dialog, int id);

// The text of a dialog control in GBK, whole. False when a character has no
// GBK form: the program then says which (`what` names the field) and the
// caller writes nothing.
bool ReadControlText(HWND dialog, int id, Text* text);
void ShowUnkeepableCharacter(HWND dialog, int id, TextRef what);
// The same for a text already read: `wide` must hold such a character.
void ShowUnkeepableCharacter(const WideText& wide, TextRef what);

}  // namespace vesperin
