// The windows both viewers show: the letter in the main window with the
// notes commands, and the password prompt. Their templates are in
// win/gui/viewer_windows.rc2, which each viewer's .rc includes.
#pragma once
#include "win/utf16.h"

namespace vesperin {

// Shows the letter in the main window, with New, Save, Open and About,
// until the user closes it.
void ShowLetterWindow(const wchar_t* letter);

// What the letter window's initialisation does, for a window of the same
// kind (the strong viewer's letter with files): its icons, its caption, the
// edit box prepared for the notes commands and holding `letter`.
void PrepareLetterWindow(HWND window, const wchar_t* letter);

// Runs the password prompt. True with what was typed when "确认" was
// pressed; false when the prompt was closed without an entry.
bool AskPassword(WideText* typed);

}  // namespace vesperin
