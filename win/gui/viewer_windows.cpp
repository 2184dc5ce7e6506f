// The letter window and the password prompt.
#include "win/gui/viewer_windows.h"

#include "win/gui/dialogs.h"
#include "win/gui/notes_commands.h"
#include "win/gui/viewer_ids.h"

namespace vesperin {
namespace {

// ---- The letter's window ----

void OnLetterInit(HWND window, void* data) {
    // The data is the letter ShowLetterWindow passed to RunDialog; HandleDialogMessage hands it
    // here from WM_INITDIALOG.
    PrepareLetterWindow(window, static_cast<const wchar_t*>(data));
}

void OnLetterCommand(HWND window, void*, int id) {
    // Ids other than the four notes commands do nothing, so the window ends only through WM_CLOSE.
    RunNotesCommand(window, id);
}

INT_PTR CALLBACK LetterWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    static const DialogHandlers handlers = {OnLetterInit, OnLetterCommand};
    return HandleDialogMessage(handlers, window, message, wParam, lParam);
}

// ---- The password prompt ----

void OnPromptInit(HWND prompt, void*) {
    SetWindowIcons(prompt);
}

// "确认" ends the prompt with 1 and what was typed; closing it ends it with 0.
void OnPromptCommand(HWND prompt, void* typed, int id) {
    // IDOK and IDCANCEL are ignored too, so Enter does not confirm and Esc does not close the
    // prompt.
    if (id != IDC_PROMPT_CONFIRM) return;
    *static_cast<WideText*>(typed) = ControlText(prompt, IDC_PROMPT_PASSWORD);
    // Ends with 1, the only value AskPassword takes as confirmed; closing the prompt gives 0.
    EndDialog(prompt, 1);
}

INT_PTR CALLBACK PromptDialogProc(HWND prompt, UINT message, WPARAM wParam, LPARAM lParam) {
    static const DialogHandlers handlers = {OnPromptInit, OnPromptCommand};
    return HandleDialogMessage(handlers, prompt, message, wParam, lParam);
}

}  // namespace

void PrepareLetterWindow(HWND window, const wchar_t* letter) {
    SetWindowIcons(window);
    SetCaption(window, L"Vesperin V1.1  -  Quillmere");
    PrepareMainEdit(window);
    // The letter is already UTF-16 and goes in without a GBK conversion.
    SetDlgItemTextW(window, IDC_MAIN_EDIT, letter);
}

void ShowLetterWindow(const wchar_t* letter) {
    // PrepareLetterWindow only reads the letter; the cast fits the void* data slot. Returns once
    // the window is closed.
    RunDialog(IDD_MAIN, LetterWindowProc, const_cast<wchar_t*>(letter));
}

bool AskPassword(WideText* typed) {
    return RunDialog(IDD_PROMPT, PromptDialogProc, typed) == 1;
}

}  // namespace vesperin
