// The notes commands both main windows share, on edit box 1004 and data.txt.
#include "win/gui/notes_commands.h"

#include "seal/file_errors.h"
#include "seal/notes.h"
#include "win/files.h"
#include "win/gui/dialogs.h"
#include "win/gui/main_window_ids.h"
#include "win/gui/message_box.h"

namespace vesperin {
namespace {

WideText NotesFilePath() {
    return FileBesideProgram(L"data.txt");
}

void OnNew(HWND window) {
    SetDlgItemTextW(window, IDC_MAIN_EDIT, L"");
}

// The whole edit box is kept: the notes file has no length limit, and
// dropping the rest of a user's notes would lose them. A text GBK cannot
// hold and a failed write are reported and leave the old data.txt as it was.
void OnSave(HWND window) {
    Text text;
    if (!ReadControlText(window, IDC_MAIN_EDIT, &text)) {
        ShowUnkeepableCharacter(window, IDC_MAIN_EDIT, "编辑框");
        return;
    }
    const DWORD error = WriteWholeFile(NotesFilePath().c_str(), NotesFileBytes(text));
    if (error == 0) {
        ShowMessage("信息已保存到程序同目录内 文件名：data.txt", 0, "提示");
    } else {
        ShowMessage(SaveFailedMessage(error), MB_ICONERROR, "提示");
    }
}

void OnOpen(HWND window) {
    ReadResult file = ReadWholeFile(NotesFilePath().c_str());
    SetControlText(window, IDC_MAIN_EDIT, NotesTextFromFile(file.bytes));
}

void OnAbout() {
    ShowMessage("QQ:100000000  E-mail:author@example.com", 0, "关于");
}

WNDPROC g_editProc = nullptr;

// A multi-line edit box in a dialog turns Esc into WM_CLOSE for the
// dialog, which would end the window and lose unsaved text; Enter and Esc
// must never close a window, so Esc stops here.
LRESULT CALLBACK MainEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    if ((message == WM_CHAR || message == WM_KEYDOWN) && wParam == VK_ESCAPE) return 0;
    return CallWindowProcW(g_editProc, edit, message, wParam, lParam);
}

}  // namespace

void PrepareMainEdit(HWND window) {
    HWND edit = GetDlgItem(window, IDC_MAIN_EDIT);
    // Typing and pasting are not cut at the control's default 32 KB: every
    // later step keeps the whole text.
    SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
    g_editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainEditProc)));
}

bool RunNotesCommand(HWND window, int id) {
    switch (id) {
        case IDM_ABOUT: OnAbout(); return true;
        case IDM_NEW: OnNew(window); return true;
        case IDM_SAVE: OnSave(window); return true;
        case IDM_OPEN: OnOpen(window); return true;
        default: return false;
    }
}

}  // namespace vesperin
