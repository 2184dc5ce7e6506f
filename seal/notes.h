// The notes file data.txt: the cipher text of the edit box, nothing else.
#pragma once
#include "runtime/text.h"

namespace vesperin {

ByteSet NotesFileBytes(TextRef editText);
// A file read up to its first zero byte and deciphered; any bytes at all
// give some text (possibly empty), never a failure.
Text NotesTextFromFile(BytesRef fileBytes);

}  // namespace vesperin
