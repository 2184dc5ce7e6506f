// The notes file data.txt: the cipher text of the saved text, no header,
// no terminator. Both programs read and write it alike.
#include "seal/notes.h"

#include "seal/cipher.h"

namespace vesperin {

ByteSet NotesFileBytes(TextRef editText) {
    return TextToBytes(EncipherText(editText, kCipherKey));
}

Text NotesTextFromFile(BytesRef fileBytes) {
    // Up to the first zero byte: a file with one opens as if it ended there.
    return DecipherText(ReadTextFromBytes(fileBytes), kCipherKey);
}

}  // namespace vesperin
