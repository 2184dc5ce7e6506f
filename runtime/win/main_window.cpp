#include "runtime/win/main_window.h"

#include "runtime/win/resource_ids.h"
#include "runtime/win/services.h"
#include "seal/notes.h"

namespace vesperin {
namespace {

Text NotesFilePath() {
    return JoinTexts(GetRunDirectory(), "\\", kNotesFileName);
}

void OnNew(HWND window) {
    SetDlgItemTextA(window, IDC_MAIN_EDIT, "");
}

// The whole edit box is kept: the notes file has no length limit, and
// dropping the rest of a user's notes would lose them. A failed write is
// reported and leaves the old data.txt as it was.
void OnSave(HWND window) {
    Text text = ReadControlText(window, IDC_MAIN_EDIT);
    ByteSet bytes = NotesFileBytes(text);
    if (WriteWholeFile(NotesFilePath(), bytes)) {
        ShowMessage("信息已保存到程序同目录内 文件名：data.txt", 0, "提示");
    } else {
        ShowMessage("保存失败：无法写入程序同目录内的 data.txt，原来的文件没有改动。", MB_ICONERROR, "提示");
    }
}

void OnOpen(HWND window) {
    ByteSet bytes = ReadWholeFile(NotesFilePath());
    SetEditText(window, IDC_MAIN_EDIT, NotesTextFromFile(bytes));
}

void OnAbout() {
    ShowMessage(AboutText(), 0, "关于");
}

WNDPROC g_editProc = nullptr;

// A multi-line edit box in a dialog turns Esc into WM_CLOSE for the
// dialog, which would end the window and lose unsaved text; Enter and Esc
// must never close a window, so Esc stops here. The subclass is installed
// as a Unicode one so the control stays Unicode: as an ANSI window each byte
// of a typed double-byte character would be converted on its own.
LRESULT CALLBACK MainEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    if ((message == WM_CHAR || message == WM_KEYDOWN) && wParam == VK_ESCAPE) return 0;
    return CallWindowProcW(g_editProc, edit, message, wParam, lParam);
}

}  // namespace

void PrepareMainEdit(HWND window) {
    HWND edit = GetDlgItem(window, IDC_MAIN_EDIT);
    // Typing and pasting are not cut at the control's default 32 KB: every
    // later step keeps the whole text.
    SendMessageA(edit, EM_SETLIMITTEXT, 0, 0);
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

Text AboutText() {
    return CopyText("QQ:100000000  E-mail:author@example.com");
}

}  // namespace vesperin
