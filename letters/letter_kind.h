// The letters a reader may be handed, above the two seals' formats: what
// kind of letter a file is, by one rule for every reader (the command line,
// the page; each viewer knows the kind of the file it heads). Each format
// knows its own marks (the strong file's footer, age's version line and
// armor, the classic payload's marker); this only orders the questions.
#pragma once
#include "runtime/text.h"

namespace vesperin {

enum class LetterKind {
    kStrong,   // a strong sealed file: it ends in the strong footer
    kAge,      // an age file, binary (any version line) or armored: a bare letter another tool may have made
    kClassic,  // a classic sealed file: it holds the payload's opening marker
    kNone,     // none of them
};

LetterKind KindOfLetter(BytesRef file);

}  // namespace vesperin
