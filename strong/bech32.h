// Bech32 as age uses it: BIP 173's character set and checksum (computed over
// the lower-case form), without BIP 173's 90-character limit. A string is
// all lower case or all upper case; its human-readable part (HRP) keeps the
// string's case, so a caller that compares it with "age" or
// "AGE-SECRET-KEY-" also checks the case age writes.
#pragma once
#include <cstdint>

#include "runtime/text.h"

namespace vesperin {

enum class Bech32Problem {
    kNone,
    kMixedCase,     // upper- and lower-case letters together
    kNoSeparator,   // no '1' with an HRP before it and six checksum characters after it
    kBadHrp,        // an HRP character outside 33..126
    kBadCharacter,  // a data character outside the Bech32 set
    kBadChecksum,
    kBadPadding,    // leftover bits that are five or more, or not zero
    kNoRoom,        // more data bytes than the caller gave room for
};

struct Bech32Decoded {
    Bech32Problem problem;
    BytesRef hrp;    // a view into the text: what precedes its last '1'
    int32_t length;  // the data bytes written
};

// The most data bytes any text of `textLength` characters decodes to.
int32_t Bech32MaxDataBytes(int32_t textLength);

// Decodes `text` into `out`, which has room for `room` bytes. Nothing is
// written past `length` bytes; on a problem `length` is 0 and whatever was
// written is zeroed (the data may be a secret key).
Bech32Decoded Bech32Decode(BytesRef text, uint8_t* out, int32_t room);

// The characters the encoding of `dataLength` bytes takes after an HRP of
// `hrpLength`: the HRP, '1', the data in 5-bit groups and the checksum.
int32_t Bech32EncodedLength(int32_t hrpLength, int32_t dataLength);

// Writes the encoding of `data` under `hrp` (1 or more characters in 33..126;
// the caller's constant) to `out`: Bech32EncodedLength bytes, no
// terminator, all in lower case or all in upper case.
void Bech32Encode(BytesRef hrp, BytesRef data, bool upperCase, char* out);

}  // namespace vesperin
