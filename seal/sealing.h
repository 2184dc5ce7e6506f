// The builder's sealing: the unlock stamp, what it refuses, and the check
// that a written file reads back as sealed.
#pragma once
#include "runtime/datetime.h"
#include "seal/nettime.h"

namespace vesperin {

// The viewer compares the stamp with the server's GMT plus 8 hours, so a
// stamp names its moment on that clock (GMT+8). This is that moment for a
// moment in UTC.
DateTime ViewerClockFromUtc(DateTime utc);
// The same shift for clocks that count seconds.
inline constexpr int32_t kViewerClockOffsetSeconds = kNetworkTimeShiftHours * 3600;

// The unlock stamp of a moment on the viewer's clock: its date-time text,
// "2013年5月1日14时5分9秒", "2013年5月1日14时5分", "2013年5月1日14时", or the
// date alone at midnight.
Text UnlockStampFor(DateTime moment);

enum class SealRefusal {
    kNone,
    kPasswordHasSeparator,   // contains "----"
    kPasswordEndsWithDash,   // would lose its dashes to the separator
    kPasswordIsNoPasswordMark,  // "%%" means "no password"
    kStampUnreadable,        // the stamp does not convert back to the moment
};

// Checks the trimmed password and that the stamp converts back to `moment`
// (on the viewer's clock) to the second.
SealRefusal CheckSeal(TextRef typedPassword, TextRef unlockStamp, DateTime moment);

// True when `file` is `viewerImage` followed by a payload from which the
// viewer's reading rules recover exactly the trimmed password (or the
// no-password mark), the stamp and the message.
bool VerifySealedFile(BytesRef file, BytesRef viewerImage, TextRef typedPassword,
                      TextRef unlockStamp, TextRef message);

}  // namespace vesperin
