// The viewer's start: read the seal, get the network time, decide, then the
// too-early message, the password prompt or the letter.
#include <windows.h>

#include "seal/file_errors.h"
#include "seal/sealfile.h"
#include "seal/unlock.h"
#include "viewer/network_time.h"
#include "win/gui/viewer_ids.h"
#include "win/files.h"
#include "win/gui/dialogs.h"
#include "win/gui/frame.h"
#include "win/gui/message_box.h"
#include "win/gui/notes_commands.h"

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

// What the prompt gives back; the viewer decides what it means.
struct PasswordEntry {
    bool confirmed = false;  // "确认" was pressed; else the prompt was closed
    bool keepable = false;   // what was typed has a GBK form
    Text typed;
};

void OnPromptInit(HWND prompt, void*) {
    SetWindowIcons(prompt);
}

void OnPromptCommand(HWND prompt, void* data, int id) {
    if (id != IDC_PROMPT_CONFIRM) return;
    auto* entry = static_cast<PasswordEntry*>(data);
    entry->confirmed = true;
    entry->keepable = ReadControlText(prompt, IDC_PROMPT_PASSWORD, &entry->typed);
    EndDialog(prompt, 0);
}

INT_PTR CALLBACK PromptDialogProc(HWND prompt, UINT message, WPARAM wParam, LPARAM lParam) {
    static const DialogHandlers handlers = {OnPromptInit, OnPromptCommand};
    return HandleDialogMessage(handlers, prompt, message, wParam, lParam);
}

// ---- The start ----

// Without a network time the viewer decides as at day zero, 30 December
// 1899, 00:00:00: every stamp a builder makes is later, so the too-early
// message follows the failure.
constexpr DateTime kNoNetworkTime = 0.0;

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

    const NetworkTime time = GetNetworkTime("http://example.com");
    if (time.outcome == NetworkTimeOutcome::kNoHttpComponent) ShowMessage("创建XMLHTTP失败", MB_ICONINFORMATION);
    if (time.outcome != NetworkTimeOutcome::kAnswer) ShowMessage("取网络时间失败！", MB_ICONINFORMATION);
    const DateTime now = time.outcome == NetworkTimeOutcome::kAnswer ? time.now : kNoNetworkTime;

    switch (DecideStart(stored, stamp, now)) {
        case StartAction::kTooEarly:
            ShowMessage(TooEarlyMessage(stamp), MB_ICONINFORMATION);
            return 0;
        case StartAction::kAskPassword: {
            PasswordEntry entry;
            RunDialog(IDD_PROMPT, PromptDialogProc, &entry);
            if (!entry.confirmed) return 0;  // closed without an entry: nothing to say
            // An entry GBK cannot hold cannot be the stored password.
            if (!entry.keepable || !IsPasswordAccepted(stored, entry.typed)) {
                ShowMessage("您输入的密码不正确", MB_ICONINFORMATION);
                return 0;
            }
            break;
        }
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
int ProgramStart() { return ViewerMain(); }

}  // namespace vesperin
