// The builder's side of sealing: the unlock stamp, the passwords and stamps
// the seal header cannot carry, and reading a written file back.
#include "seal/sealing.h"

#include "seal/sealfile.h"

namespace vesperin {

// yyyy'年'M'月'd'日': the characters are quoted so the picker shows them as
// they are. The locale's own long date may add a weekday, which the stamp
// conversion rejects. (External linkage comes from the declaration.)
const char kPickerDateFormat[] =
    "yyyy'" "\xC4\xEA" "'M'" "\xD4\xC2" "'d'" "\xC8\xD5" "'";

namespace {

// "2000年1月1日": the date part of every TimeOfDay value's text.
constexpr char kTimeOfDayDate[] = "2000" "\xC4\xEA" "1" "\xD4\xC2" "1" "\xC8\xD5";

bool EndsWithDash(TextRef t) {
    const int32_t n = TextLength(t);
    return n > 0 && t.s[n - 1] == '-';
}

}  // namespace

Text TimeOfDayText(DateTime now) {
    // The date-time text already drops trailing zero units and leading
    // zeros; only its fixed date part has to go.
    return ReplaceText(DateTimeToText(TimeOfDay(now)), kTimeOfDayDate);
}

Text BuildUnlockStamp(TextRef dateText, DateTime now) {
    return JoinTexts(dateText, TimeOfDayText(now));
}

SealRefusal CheckSeal(TextRef typedPassword, TextRef unlockStamp,
                      int32_t pickedYear, int32_t pickedMonth, int32_t pickedDay,
                      DateTime now) {
    // The header is cut at byte level ("|" password "----" stamp "|"), so
    // these are byte tests on the password as the header will hold it.
    const Text password = TrimBoth(typedPassword);
    const BytesRef bytes = TextBytes(password);
    if (FindBytes(bytes, TextBytes("----")) > 0) return SealRefusal::kPasswordHasSeparator;
    // Trailing dashes would merge with the separator and move to the stamp.
    if (EndsWithDash(password)) return SealRefusal::kPasswordEndsWithDash;
    if (CompareTexts(password, kNoPasswordMark) == 0) return SealRefusal::kPasswordIsNoPasswordMark;

    // The viewer reads the stamp with the same conversion; it has to give
    // back the picked day at the time of day being sealed, to the second.
    DateTime stamped = 0.0;
    if (!TryTextToDateTime(unlockStamp, &stamped)) return SealRefusal::kStampUnreadable;
    // Compared field by field, not as doubles: the same moment may differ in
    // its last bits depending on how the arithmetic was carried out.
    const DateTimeFields clock = DecomposeDateTime(now);
    const DateTimeFields got = DecomposeDateTime(stamped);
    const bool same = got.year == pickedYear && got.month == pickedMonth && got.day == pickedDay &&
                      got.hour == clock.hour && got.minute == clock.minute && got.second == clock.second;
    return same ? SealRefusal::kNone : SealRefusal::kStampUnreadable;
}

bool VerifySealedFile(BytesRef file, BytesRef viewerImage, TextRef typedPassword,
                      TextRef unlockStamp, TextRef message) {
    if (file.n < viewerImage.n) return false;
    if (!SameBytes(BytesRef(file.p, viewerImage.n), viewerImage)) return false;

    // Read the whole file as the viewer reads itself, so an image that
    // happened to hold a marker would show up here too.
    const SealContents seal = ReadSeal(file);
    // The payload must sit right after the image and end the file: the
    // image, "@AAA", the body and "@###", nothing left over.
    if (file.n != viewerImage.n + 8 + seal.payloadBody.Length()) return false;

    const Text trimmed = TrimBoth(typedPassword);
    const TextRef expectedPassword = trimmed.IsEmpty() ? TextRef(kNoPasswordMark) : TextRef(trimmed);
    if (!SameBytes(seal.storedPassword, TextBytes(expectedPassword))) return false;
    if (!SameBytes(seal.unlockStamp, TextBytes(unlockStamp))) return false;
    return CompareTexts(ReadSealedMessage(seal.payloadBody), message) == 0;
}

}  // namespace vesperin
