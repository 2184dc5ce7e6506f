// The builder's side of sealing: the unlock stamp, the passwords and stamps
// the seal header cannot carry, and reading a written file back.
#include "seal/sealing.h"

#include "seal/nettime.h"
#include "seal/sealfile.h"

namespace vesperin {

namespace {

bool EndsWithDash(TextRef t) {
    const int32_t n = TextLength(t);
    return n > 0 && t.s[n - 1] == '-';
}

}  // namespace

DateTime ViewerClockFromUtc(DateTime utc) {
    return AddHours(utc, kNetworkTimeShiftHours);
}

Text UnlockStampFor(DateTime moment) {
    // The date-time text drops trailing zero units and leading zeros: the
    // picked day's text followed by the time of day, as the viewer reads it.
    return DateTimeToText(moment);
}

SealRefusal CheckSeal(TextRef typedPassword, TextRef unlockStamp, DateTime moment) {
    // The header is cut at byte level ("|" password "----" stamp "|"), so
    // these are byte tests on the password as the header will hold it.
    const Text password = TrimBoth(typedPassword);
    const BytesRef bytes = TextBytes(password);
    if (FindBytes(bytes, TextBytes("----")) > 0) return SealRefusal::kPasswordHasSeparator;
    // Trailing dashes would merge with the separator and move to the stamp.
    if (EndsWithDash(password)) return SealRefusal::kPasswordEndsWithDash;
    if (CompareTexts(password, kNoPasswordMark) == 0) return SealRefusal::kPasswordIsNoPasswordMark;

    // The viewer reads the stamp with the same conversion; it has to give
    // back the moment being sealed, to the second.
    DateTime stamped = 0.0;
    if (!TryTextToDateTime(unlockStamp, &stamped)) return SealRefusal::kStampUnreadable;
    // Compared field by field, not as doubles: the same moment may differ in
    // its last bits depending on how the arithmetic was carried out.
    const DateTimeFields want = DecomposeDateTime(moment);
    const DateTimeFields got = DecomposeDateTime(stamped);
    const bool same = got.year == want.year && got.month == want.month && got.day == want.day &&
                      got.hour == want.hour && got.minute == want.minute && got.second == want.second;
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
