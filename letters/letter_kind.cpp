// What kind of letter a file is.
#include "letters/letter_kind.h"

#include "seal/sealfile.h"
#include "strong/age_armor.h"
#include "strong/age_header.h"
#include "strong/strong_file.h"

namespace vesperin {

LetterKind KindOfLetter(BytesRef file) {
    // The footer first: a strong file's viewer image is a program, and its
    // age file starts with age's version line.
    if (HasStrongFooter(file)) return LetterKind::kStrong;
    if (StartsAsAgeFile(file) || LooksArmored(file)) return LetterKind::kAge;
    return FindBytes(file, PayloadOpenMarker()) > 0 ? LetterKind::kClassic : LetterKind::kNone;
}

}  // namespace vesperin
