// The age ASCII armor: "-----BEGIN AGE ENCRYPTED FILE-----", padded
// base64 in lines of 64 columns (the last one shorter, or full and then the
// end line), "-----END AGE ENCRYPTED FILE-----". Read as strictly as age
// reads it: LF or CR LF line ends, ASCII blanks (under 1 KiB) only before
// the first line and after the last, no empty or long lines, canonical base64.
#pragma once
#include <cstdint>

#include "runtime/text.h"

namespace vesperin {

enum class ArmorProblem {
    kNone,
    kNoBeginLine,        // the first line (after blanks) is not the begin line
    kBadLine,            // an empty, long or non-canonical line, or one after a short line
    kNoEndLine,          // the text ends before the end line
    kGarbageAfterEnd,    // anything but blanks after the end line, or 1 KiB of them or more
    kTooMuchWhitespace,  // more than 1 KiB of blank lines before the begin line
};

struct Armored {
    ArmorProblem problem;
    ByteSet binary;  // the age file inside, empty unless problem is kNone
};

// True when `text` starts (after blank lines) as armor does: the caller's
// way to tell an armored file from a binary one.
bool LooksArmored(BytesRef text);

Armored ReadArmor(BytesRef text);

}  // namespace vesperin
