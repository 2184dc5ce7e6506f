// The builder's sealing: the unlock stamp, what it refuses, and the check
// that a written file reads back as sealed.
#pragma once
#include "runtime/datetime.h"

namespace vesperin {

// The picker's display format: year, month and day without leading zeros,
// with 年, 月 and 日, whatever the user's locale (GBK, for DTM_SETFORMATA).
extern const char kPickerDateFormat[];

// The time-of-day text of `now`: "14时5分9秒", "14时5分", "14时", or empty at
// midnight.
Text TimeOfDayText(DateTime now);
Text BuildUnlockStamp(TextRef dateText, DateTime now);

enum class SealRefusal {
    kNone,
    kPasswordHasSeparator,   // contains "----"
    kPasswordEndsWithDash,   // would lose its dashes to the separator
    kPasswordIsNoPasswordMark,  // "%%" means "no password"
    kStampUnreadable,        // the stamp does not convert back to the picked moment
};

// Checks the trimmed password and that the stamp converts back to the picked
// day at the time of day of `now`.
SealRefusal CheckSeal(TextRef typedPassword, TextRef unlockStamp,
                      int32_t pickedYear, int32_t pickedMonth, int32_t pickedDay,
                      DateTime now);

// True when `file` is `viewerImage` followed by a payload from which the
// viewer's reading rules recover exactly the trimmed password (or the
// no-password mark), the stamp and the message.
bool VerifySealedFile(BytesRef file, BytesRef viewerImage, TextRef typedPassword,
                      TextRef unlockStamp, TextRef message);

}  // namespace vesperin
