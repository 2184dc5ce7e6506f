// The builder: its start routine and main window.
#include <windows.h>
#include <commctrl.h>

#include "builder/builder.h"
#include "builder/builder_ids.h"
#include "builder/introduction.h"
#include "win/gui/dialogs.h"
#include "win/gui/frame.h"
#include "win/gui/notes_commands.h"

namespace vesperin {
namespace {

void OnMainInit(HWND window, void*) {
    SetWindowIcons(window);
    SetWindowTextW(window, L"Vesperin V1.1 - E-mail:author@example.com");
    PrepareMainEdit(window);
    SetControlText(window, IDC_MAIN_EDIT, kIntroductionText);
}

// Captures the whole letter and opens a sealing dialog without an owner,
// so both windows stay usable.
void OnSealCommand(HWND window, Text* captured) {
    Text letter;
    if (!ReadControlText(window, IDC_MAIN_EDIT, &letter)) {
        ShowUnkeepableCharacter(window, IDC_MAIN_EDIT, "信件");
        return;
    }
    *captured = static_cast<Text&&>(letter);
    RunSealingDialog(captured);
}

void OnMainCommand(HWND window, void* captured, int id) {
    if (!RunNotesCommand(window, id) && id == IDM_SEAL) OnSealCommand(window, static_cast<Text*>(captured));
}

INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    static const DialogHandlers handlers = {OnMainInit, OnMainCommand};
    return HandleDialogMessage(handlers, window, message, wParam, lParam);
}

int StartBuilder() {
    // The sealing dialog's date picker needs its window class registered.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_DATE_CLASSES};
    InitCommonControlsEx(&controls);
    // The letter last captured for sealing; every sealing dialog reads it.
    Text captured;
    RunDialog(IDD_MAIN, MainWindowProc, &captured);
    return 0;
}

}  // namespace

int ProgramStart() { return StartBuilder(); }

}  // namespace vesperin
