// The builder: its start routine and main window.
#include <windows.h>
#include <commctrl.h>

#include "builder/builder.h"
#include "builder/introduction.h"
#include "runtime/win/frame.h"
#include "runtime/win/main_window.h"
#include "runtime/win/resource_ids.h"

namespace vesperin {

HINSTANCE g_instance = nullptr;
HICON g_appIcon = nullptr;
Text g_capturedMessage;

namespace {

void OnInitDialog(HWND window) {
    SetWindowIcons(window, g_appIcon);
    Text caption = JoinTexts("Vesperin", " V1.1 - E-mail:", "author@example.com");
    CallSetWindowText(window, caption.c_str());
    PrepareMainEdit(window);
    SetDlgItemTextA(window, IDC_MAIN_EDIT, kIntroductionText);
}

// Captures the whole message and opens the sealing dialog without an owner,
// so both windows stay usable.
void OnSealCommand(HWND window) {
    g_capturedMessage = ReadControlText(window, IDC_MAIN_EDIT);
    DialogBoxParamA(g_instance, MAKEINTRESOURCEA(IDD_SECOND), nullptr, SealingDialogProc, 0);
}

void OnMainCommand(HWND dialog, int id) {
    if (!RunNotesCommand(dialog, id) && id == IDM_SEAL) OnSealCommand(dialog);
}

INT_PTR CALLBACK MainWindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    static const DialogHandlers handlers = {OnInitDialog, OnMainCommand};
    return HandleDialogMessage(handlers, dialog, message, wParam);
}

int StartBuilder() {
    g_instance = GetModuleHandleA(nullptr);
    g_appIcon = LoadIconA(g_instance, MAKEINTRESOURCEA(IDI_APP));
    // The sealing dialog's date picker needs its window class registered.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_DATE_CLASSES};
    InitCommonControlsEx(&controls);
    DialogBoxParamA(g_instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, MainWindowProc, 0);
    return 0;
}

void ReleaseBuilderValues() {
    g_capturedMessage = Text();
}

}  // namespace

const ProgramDescription kProgram = {StartBuilder, ReleaseBuilderValues, nullptr, nullptr};

}  // namespace vesperin
