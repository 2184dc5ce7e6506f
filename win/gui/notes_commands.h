// What the builder's and the viewer's main windows share: the edit box's
// preparation and the notes commands New, Save, Open and About on edit box
// 1004 and data.txt beside the program.
#pragma once
#include <windows.h>

namespace vesperin {

// Prepares edit box 1004 of a main window: no length limit for typing or
// pasting, and Esc does not close the window.
void PrepareMainEdit(HWND window);

// Runs About, New, Save or Open for `id`, in that order of comparison;
// false when `id` is none of them.
bool RunNotesCommand(HWND window, int id);

}  // namespace vesperin
