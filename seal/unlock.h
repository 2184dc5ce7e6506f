// The viewer's decisions: whether the unlock moment has come, what the
// start shows, and whether a password entry opens the seal.
#pragma once
#include "runtime/datetime.h"

namespace vesperin {

// Due when the stamp is not later than `now`; a stamp that does not parse
// counts as the earliest date-time and is always due.
bool IsUnlockDue(TextRef unlockStamp, DateTime now);

enum class StartAction {
    kTooEarly,     // name the opening date and end
    kAskPassword,  // show the prompt
    kOpenMessage,  // no password stored: open at once
};
StartAction DecideStart(TextRef storedPassword, TextRef unlockStamp, DateTime now);

// The entry is compared with the stored password after the same trim of
// blanks the builder applied when sealing; letter case counts.
bool IsPasswordAccepted(TextRef storedPassword, TextRef entry);

// "主人设定的打开日期为： " + stamp + " 请耐心等待吧！"
Text TooEarlyMessage(TextRef unlockStamp);

}  // namespace vesperin
