// The viewer's start, the unlock decision's windows and the main window that
// shows the message.
#include <windows.h>
#include <objbase.h>

#include "runtime/win/frame.h"
#include "runtime/win/main_window.h"
#include "runtime/win/resource_ids.h"
#include "runtime/win/services.h"
#include "seal/cipher.h"
#include "seal/sealfile.h"
#include "seal/unlock.h"
#include "viewer/viewer.h"

namespace vesperin {
namespace {

struct ViewerState {
    HINSTANCE instance;
    HICON appIcon;
    ByteSet payloadBody;
    ByteSet storedPassword;
    DateTime networkTime;
    ByteSet messageCipher;
};
ViewerState g_state;

// The time server: the root of a long-lived public web server, plain HTTP.
Text TimeServerAddress() {
    return CopyText("http://example.com");
}

// Reads the own executable and keeps the payload body and the stored
// password; returns the unlock stamp. The path comes from the running
// module, so a renamed or moved sealed file still finds itself.
ByteSet LoadSeal() {
    Text path = JoinTexts(GetRunDirectory(), "\\", GetOwnFileName());
    SealContents seal;
    {
        ByteSet file = ReadWholeFile(path);
        seal = ReadSeal(file);
    }
    g_state.payloadBody = static_cast<ByteSet&&>(seal.payloadBody);
    g_state.storedPassword = static_cast<ByteSet&&>(seal.storedPassword);
    return static_cast<ByteSet&&>(seal.unlockStamp);
}

void OnMainInit(HWND window) {
    SetWindowIcons(window, g_state.appIcon);
    Text caption = JoinTexts("Vesperin", " V1.1", "  -  ", "Quillmere");
    CallSetWindowText(window, caption.c_str());
    PrepareMainEdit(window);
    SetEditText(window, IDC_MAIN_EDIT, DecipherText(BytesToText(g_state.messageCipher), kCipherKey));
}

void OnMainCommand(HWND window, int id) {
    RunNotesCommand(window, id);
}

INT_PTR CALLBACK ViewerMainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    static const DialogHandlers handlers = {OnMainInit, OnMainCommand};
    return HandleDialogMessage(handlers, window, message, wParam);
}

// Ends the prompt and runs the main window with the message until it closes.
void OpenMessage(HWND prompt) {
    g_state.messageCipher = TakeMessageCipher(g_state.payloadBody);
    EndDialog(prompt, 0);
    DialogBoxParamA(g_state.instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, ViewerMainWindowProc, 0);
}

[[noreturn]] void EndWithMessage(TextRef text) {
    ShowMessage(text, MB_ICONINFORMATION);
    ExitProgram(0);
}

void OnPromptInit(HWND prompt) {
    SetWindowIcons(prompt, g_state.appIcon);
    Text stamp = BytesToText(LoadSeal());
    {
        Text server = TimeServerAddress();
        g_state.networkTime = GetNetworkTime(server);
    }
    Text stored = BytesToText(g_state.storedPassword);
    switch (DecideStart(stored, stamp, g_state.networkTime)) {
        case StartAction::kTooEarly:
            EndWithMessage(TooEarlyMessage(stamp));
        case StartAction::kAskPassword:
            return;  // the prompt shows, focus in the password field
        case StartAction::kOpenMessage:
            OpenMessage(prompt);
            return;
    }
}

void OnConfirm(HWND prompt) {
    Text entry = ReadControlText(prompt, IDC_PASSWORD, 255);
    if (IsPasswordAccepted(BytesToText(g_state.storedPassword), entry)) {
        OpenMessage(prompt);
    } else {
        EndWithMessage("您输入的密码不正确");
    }
}

void OnPromptCommand(HWND dialog, int id) {
    if (id == IDC_CONFIRM) OnConfirm(dialog);
}

INT_PTR CALLBACK PromptDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    static const DialogHandlers handlers = {OnPromptInit, OnPromptCommand};
    return HandleDialogMessage(handlers, dialog, message, wParam);
}

int ViewerMain() {
    g_state.instance = GetModuleHandleA(nullptr);
    g_state.appIcon = LoadIconA(g_state.instance, MAKEINTRESOURCEA(IDI_APP));
    DialogBoxParamA(g_state.instance, MAKEINTRESOURCEA(IDD_SECOND), nullptr, PromptDialogProc, 0);
    return 0;
}

void ReleaseViewerState() {
    g_state.payloadBody = ByteSet();
    g_state.storedPassword = ByteSet();
    g_state.messageCipher = ByteSet();
}

void StartCom() {
    CoInitialize(nullptr);
}

void StopCom() {
    CoUninitialize();
}

}  // namespace

const ProgramDescription kProgram = {ViewerMain, ReleaseViewerState, StartCom, StopCom};

}  // namespace vesperin
