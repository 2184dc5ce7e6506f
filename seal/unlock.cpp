// The viewer's decisions, kept free of windows so they can be tested alone.
#include "seal/unlock.h"

#include "seal/sealfile.h"

namespace vesperin {

bool IsUnlockDue(TextRef unlockStamp, DateTime now) {
    // A stamp that does not convert becomes the earliest date-time, which is
    // never later than anything (CompareDateTimes clamps both sides).
    return CompareDateTimes(TextToDateTime(unlockStamp), now) <= 0;
}

StartAction DecideStart(TextRef storedPassword, TextRef unlockStamp, DateTime now) {
    // The date comes first: nobody is asked for a password too early.
    if (!IsUnlockDue(unlockStamp, now)) return StartAction::kTooEarly;
    // Only the exact mark means "no password"; an empty stored password (a
    // damaged header) is a password, the empty one.
    if (CompareTexts(storedPassword, kNoPasswordMark) == 0) return StartAction::kOpenMessage;
    return StartAction::kAskPassword;
}

bool IsPasswordAccepted(TextRef storedPassword, TextRef entry) {
    // The builder stored the password trimmed; trimming the entry the same
    // way lets a password typed with blanks around it be typed again.
    return CompareTexts(storedPassword, TrimBoth(entry)) == 0;
}

Text TooEarlyMessage(TextRef unlockStamp) {
    // "主人设定的打开日期为： " (full-width colon, then one ASCII blank)
    static constexpr char kHead[] =
        "\xD6\xF7\xC8\xCB\xC9\xE8\xB6\xA8\xB5\xC4"  // 主人设定的
        "\xB4\xF2\xBF\xAA\xC8\xD5\xC6\xDA\xCE\xAA"  // 打开日期为
        "\xA3\xBA"                                  // ：
        " ";
    // " 请耐心等待吧！"
    static constexpr char kTail[] =
        " "
        "\xC7\xEB\xC4\xCD\xD0\xC4\xB5\xC8\xB4\xFD\xB0\xC9"  // 请耐心等待吧
        "\xA3\xA1";                                         // ！
    return JoinTexts(kHead, unlockStamp, kTail);
}

}  // namespace vesperin
