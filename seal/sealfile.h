// The sealed file: viewer image + "@AAA" + header cipher + "@BBB" +
// message cipher + "@###". No lengths or offsets; fields are found by the
// four-byte markers, and a cipher text can never contain one.
#pragma once
#include "runtime/text.h"

namespace vesperin {

// The outer markers, assembled at run time so that the viewer's own image
// never holds them (a build step checks that).
ByteSet PayloadOpenMarker();   // "@AAA"
ByteSet PayloadCloseMarker();  // "@###"

inline constexpr char kNoPasswordMark[] = "%%";
// Between the header cipher and the message cipher.
inline constexpr char kHeaderEndMarker[] = "@BBB";

// "|" + password + "----" + stamp + "|": the seal header of a stored
// password (or the no-password mark) and a stamp, taken as they are.
Text SealHeaderOf(TextRef storedPassword, TextRef unlockStamp);
// The seal header the builder writes: the typed password trimmed, or the
// no-password mark when nothing is left.
Text BuildSealHeader(TextRef typedPassword, TextRef unlockStamp);
ByteSet BuildSealedFile(BytesRef viewerImage, TextRef sealHeader, TextRef message);

ByteSet TakePayloadBody(BytesRef file);
ByteSet TakeHeaderCipher(BytesRef body);
ByteSet TakeMessageCipher(BytesRef body);

struct SealHeaderParts {
    ByteSet storedPassword;
    ByteSet unlockStamp;
};
SealHeaderParts SplitSealHeader(TextRef header);

// Everything the viewer reads out of its own file, by the reading rules.
struct SealContents {
    ByteSet payloadBody;
    ByteSet storedPassword;
    ByteSet unlockStamp;
};
SealContents ReadSeal(BytesRef file);
Text ReadSealedMessage(BytesRef payloadBody);

}  // namespace vesperin
