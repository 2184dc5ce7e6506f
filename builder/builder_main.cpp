// The builder: its start routine and main window.
#include <windows.h>
#include <commctrl.h>

#include "builder/builder.h"
#include "builder/builder_ids.h"
#include "builder/introduction.h"
#include "builder/temporary_folder.h"
#include "win/files.h"
#include "win/gui/dialogs.h"
#include "win/gui/frame.h"
#include "win/gui/message_box.h"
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
void OnSealCommand(HWND window, WideText* captured) {
    *captured = ControlText(window, IDC_MAIN_EDIT);
    RunSealingDialog(captured);
}

void OnMainCommand(HWND window, void* captured, int id) {
    if (!RunNotesCommand(window, id) && id == IDM_SEAL) OnSealCommand(window, static_cast<WideText*>(captured));
}

INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    static const DialogHandlers handlers = {OnMainInit, OnMainCommand};
    return HandleDialogMessage(handlers, window, message, wParam, lParam);
}

// Said once, before anything can be written: from a temporary folder the
// sealed file and data.txt would be deleted with it. The user may go on.
void WarnIfInTemporaryFolder() {
    const WideText folder = OwnFolderIfTemporary();
    if (folder.Length() == 0) return;
    ShowMessage(NamingFolder("本程序正在一个临时文件夹里运行：\n",
                             folder.c_str(),
                             "\n\n从压缩包里直接双击 builder.exe 时就会这样。在这里生成的加密文件和保存的 data.txt "
                             "都会写进这个文件夹，而 Windows 过后会把它删掉，信也就跟着没了。\n\n"
                             "请先把整个压缩包解压到你自己的文件夹里（比如桌面或“文档”），"
                             "再从那里运行 builder.exe。\n\n"
                             "关掉这个提示后仍可以照常使用，但生成的文件请马上复制出来。")
                    .c_str(),
                MB_ICONWARNING, "请先解压");
}

int StartBuilder() {
    // The sealing dialog's date picker needs its window class registered.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_DATE_CLASSES};
    InitCommonControlsEx(&controls);
    WarnIfInTemporaryFolder();
    // The letter last captured for sealing; every sealing dialog reads it.
    WideText captured;
    RunDialog(IDD_MAIN, MainWindowProc, &captured);
    return 0;
}

}  // namespace

int ProgramStart() { return StartBuilder(); }

}  // namespace vesperin
