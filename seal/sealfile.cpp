// The sealed-file format: writer and reader. Fields are found by four-byte
// markers only; the reader never rejects anything, a missing marker just
// gives an empty field.
#include "seal/sealfile.h"

#include <utility>

#include "seal/cipher.h"

namespace vesperin {
namespace {

constexpr char kMessageTailSentinel[] = "@CCC";
constexpr char kHeaderFieldOpen[] = "|";
constexpr char kHeaderSeparator[] = "----";
constexpr char kHeaderFieldClose[] = "|";

// The outer markers must not occur as bytes anywhere in the viewer image, or
// the reader would take the viewer's own code for the payload. A literal, a
// char array, or four byte stores the optimizer merges into one 32-bit
// immediate (0x41414140 is "@AAA" in memory) would all put them there. So
// the bytes are derived from a value the compiler has to read at run time.
// (zero-initialised, so it costs no initialised data).
volatile uint8_t gMarkerBase = 0;

ByteSet AssembleMarker(int32_t tailOffset) {
    const uint8_t lead = static_cast<uint8_t>(gMarkerBase + 0x40);  // "@"
    const uint8_t tail = static_cast<uint8_t>(lead + tailOffset);
    uint8_t bytes[4] = {lead, tail, tail, tail};
    return ByteSet::FromBytes(bytes, 4);
}

}  // namespace

ByteSet PayloadOpenMarker() { return AssembleMarker('A' - '@'); }   // "@AAA"
ByteSet PayloadCloseMarker() { return AssembleMarker('#' - '@'); }  // "@###"

Text SealHeaderOf(TextRef storedPassword, TextRef unlockStamp) {
    return JoinTexts(kHeaderFieldOpen, storedPassword, kHeaderSeparator, unlockStamp, kHeaderFieldClose);
}

Text BuildSealHeader(TextRef typedPassword, TextRef unlockStamp) {
    const Text password = TrimBoth(typedPassword);
    // Nothing in the password is escaped or rejected; the reader's cutting
    // rules decide what a "----" or a trailing "-" in it turns into.
    return SealHeaderOf(password.IsEmpty() ? TextRef(kNoPasswordMark) : TextRef(password), unlockStamp);
}

ByteSet BuildSealedFile(BytesRef viewerImage, TextRef sealHeader, TextRef message) {
    // Header first, then message: two separate calls, each reseeding from
    // the tick count and drawing its own salt.
    const Text headerCipher = EncipherText(sealHeader, kCipherKey);
    const Text messageCipher = EncipherText(message, kCipherKey);
    const ByteSet open = PayloadOpenMarker();
    const ByteSet close = PayloadCloseMarker();
    const BytesRef parts[] = {viewerImage, open, TextBytes(headerCipher),
                              TextBytes(kHeaderEndMarker), TextBytes(messageCipher), close};
    return JoinBytes(parts, 6);
}

ByteSet TakePayloadBody(BytesRef file) {
    const ByteSet open = PayloadOpenMarker();
    const ByteSet close = PayloadCloseMarker();
    return CutBetween(file, open, close);
}

// CutBetween("#FFF" + body, "#FFF", "@BBB"), without building the joined
// copy: the sentinel always sits at position 1, so the rest is the body
// itself and the result is the body before its first "@BBB".
ByteSet TakeHeaderCipher(BytesRef body) {
    const int32_t q = FindBytes(body, TextBytes(kHeaderEndMarker));
    if (q <= 1) return ByteSet();  // no "@BBB", or nothing before it
    return BytesMid(body, 1, q - 1);
}

// CutBetween(body + "@CCC", "@BBB", "@CCC"), without building the joined
// copy. "@" starts both markers and occurs in neither elsewhere, so no
// occurrence of either can straddle the join: the first "@BBB" lies in the
// body, and the first "@CCC" after it is the body's own one if it has one
// (never in a cipher text, but the reader takes any bytes), else the
// appended sentinel, which means "up to the end of the body".
ByteSet TakeMessageCipher(BytesRef body) {
    const int32_t p = FindBytes(body, TextBytes(kHeaderEndMarker));
    if (p < 1) return ByteSet();
    const int32_t restStart = p + BytesLength(TextBytes(kHeaderEndMarker));  // [5, length + 1]
    int32_t q = FindBytes(body, TextBytes(kMessageTailSentinel), restStart);
    if (q < 1) q = BytesLength(body) + 1;  // the appended sentinel
    if (q <= restStart) return ByteSet();
    return BytesMid(body, restStart, q - restStart);
}

SealHeaderParts SplitSealHeader(TextRef header) {
    const BytesRef bytes = TextBytes(header);
    SealHeaderParts parts;
    parts.storedPassword = CutBetween(bytes, TextBytes(kHeaderFieldOpen), TextBytes(kHeaderSeparator));
    parts.unlockStamp = CutBetween(bytes, TextBytes(kHeaderSeparator), TextBytes(kHeaderFieldClose));
    return parts;
}

SealContents ReadSeal(BytesRef file) {
    SealContents seal;
    seal.payloadBody = TakePayloadBody(file);
    const ByteSet headerCipher = TakeHeaderCipher(seal.payloadBody);
    const Text header = DecipherText(BytesToText(headerCipher), kCipherKey);
    SealHeaderParts parts = SplitSealHeader(header);
    seal.storedPassword = std::move(parts.storedPassword);
    seal.unlockStamp = std::move(parts.unlockStamp);
    return seal;
}

Text ReadSealedMessage(BytesRef payloadBody) {
    return DecipherText(BytesToText(TakeMessageCipher(payloadBody)), kCipherKey);
}

}  // namespace vesperin
