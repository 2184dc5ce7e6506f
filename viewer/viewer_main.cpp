// The viewer's start: read the seal, get the network time, decide, then the
// too-early message, the password prompt or the letter.
#include <windows.h>

#include "seal/file_errors.h"
#include "seal/sealfile.h"
#include "seal/unlock.h"
#include "viewer/network_time.h"
#include "win/files.h"
#include "win/gui/dpi_awareness.h"
#include "win/gui/frame.h"
#include "win/gui/message_box.h"
#include "win/gui/viewer_windows.h"

namespace vesperin {
namespace {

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
            WideText typed;
            if (!AskPassword(&typed)) return 0;  // closed without an entry: nothing to say
            // An entry GBK cannot hold cannot be the stored password.
            Text entry;
            int32_t badAt = 0;
            if (!ToGbk(typed.c_str(), typed.Length(), &entry, &badAt) || !IsPasswordAccepted(stored, entry)) {
                ShowMessage("您输入的密码不正确", MB_ICONINFORMATION);
                return 0;
            }
            break;
        }
        case StartAction::kOpenMessage:
            break;
    }
    WideText letter = ToWideForDisplay(ReadSealedMessage(seal.payloadBody));
    seal = SealContents();  // the letter is all that is needed now
    ShowLetterWindow(letter.c_str());
    return 0;
}

}  // namespace

// The request runs on a worker thread with an apartment of its own, so the
// program's own thread needs no COM. The viewer has no room for a manifest:
// it declares its DPI awareness before its first window or message.
int ProgramStart() {
    DeclareDpiAwareness();
    return ViewerMain();
}

}  // namespace vesperin
