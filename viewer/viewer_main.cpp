// The viewer's start: read the seal, get the network time, decide, then the
// too-early message, the password prompt or the letter.
#include <windows.h>

#include "seal/messages.h"
#include "seal/sealfile.h"
#include "seal/unlock.h"
#include "viewer/viewer.h"
#include "viewer/viewer_ids.h"
#include "win/dialogs.h"
#include "win/frame.h"
#include "win/notes_commands.h"
#include "win/services.h"

namespace vesperin {
namespace {

// ---- The letter's window ----

void OnLetterInit(HWND window, void* data) {
    SetWindowIcons(window);
    SetWindowTextW(window, L"Vesperin V1.1  -  Quillmere");
    PrepareMainEdit(window);
    SetControlText(window, IDC_MAIN_EDIT, *static_cast<const Text*>(data));
}

void OnLetterCommand(HWND window, void*, int id) {
    RunNotesCommand(window, id);
}

INT_PTR CALLBACK LetterWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    static const DialogHandlers handlers = {OnLetterInit, OnLetterCommand};
    return HandleDialogMessage(handlers, window, message, wParam, lParam);
}

// ---- The password prompt ----

enum PromptResult : INT_PTR { kPromptClosed = 0, kPromptAccepted = 1, kPromptRejected = 2 };

void OnPromptInit(HWND prompt, void*) {
    SetWindowIcons(prompt);
}

void OnPromptCommand(HWND prompt, void* storedPassword, int id) {
    if (id != IDC_PROMPT_CONFIRM) return;
    // An entry GBK cannot hold cannot be the stored password.
    Text entry;
    const bool accepted = ReadControlText(prompt, IDC_PROMPT_PASSWORD, &entry) &&
                          IsPasswordAccepted(*static_cast<const Text*>(storedPassword), entry);
    EndDialog(prompt, accepted ? kPromptAccepted : kPromptRejected);
}

INT_PTR CALLBACK PromptDialogProc(HWND prompt, UINT message, WPARAM wParam, LPARAM lParam) {
    static const DialogHandlers handlers = {OnPromptInit, OnPromptCommand};
    return HandleDialogMessage(handlers, prompt, message, wParam, lParam);
}

// ---- The start ----

int ViewerMain() {
    SealContents seal;
    {
        // The own file, wherever it lies and whatever its name.
        ReadResult own = ReadWholeFile(OwnPath().c_str());
        if (own.error != 0) {
            ShowMessage(OwnFileUnreadableMessage(own.error), MB_ICONERROR);
            return 0;
        }
        seal = ReadSeal(own.bytes);
    }
    const Text stored = BytesToText(seal.storedPassword);
    const Text stamp = BytesToText(seal.unlockStamp);

    const DateTime now = GetNetworkTime("http://example.com");

    switch (DecideStart(stored, stamp, now)) {
        case StartAction::kTooEarly:
            ShowMessage(TooEarlyMessage(stamp), MB_ICONINFORMATION);
            return 0;
        case StartAction::kAskPassword:
            switch (RunDialog(IDD_PROMPT, PromptDialogProc, const_cast<Text*>(&stored))) {
                case kPromptAccepted:
                    break;
                case kPromptRejected:
                    ShowMessage("您输入的密码不正确", MB_ICONINFORMATION);
                    return 0;
                default:
                    return 0;  // closed without an entry: nothing to say
            }
            break;
        case StartAction::kOpenMessage:
            break;
    }
    Text letter = ReadSealedMessage(seal.payloadBody);
    seal = SealContents();  // the letter is all that is needed now
    RunDialog(IDD_MAIN, LetterWindowProc, &letter);
    return 0;
}

}  // namespace

// The request runs on a worker thread with an apartment of its own, so the
// program's own thread needs no COM.
const ProgramDescription kProgram = {ViewerMain, nullptr, nullptr, nullptr};

}  // namespace vesperin
