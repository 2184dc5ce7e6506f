// Taking a file apart as the viewer reads itself, then checking each part
// against the form the builder writes.
#include "seal/inspection.h"

#include "seal/cipher.h"
#include "seal/sealfile.h"

namespace vesperin {
namespace {

constexpr int32_t kMarkerLength = 4;

bool IsUpperHex(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

uint32_t Read32(BytesRef b, int32_t at) {
    return uint32_t{b.p[at]} | uint32_t{b.p[at + 1]} << 8 | uint32_t{b.p[at + 2]} << 16 | uint32_t{b.p[at + 3]} << 24;
}

// The deciphered text of a cipher of the written form, and whether every
// pair gave a byte (the reader drops zero bytes, the writer never makes one).
Text DecipherWhole(BytesRef cipher, bool* whole) {
    Text plain = DecipherText(BytesToText(cipher), kCipherKey);
    *whole = TextLength(plain) == (cipher.n - kSaltLength) / 2;
    return plain;
}

// The payload body after the first "@AAA" at `openAt`: up to the first
// "@###" as the viewer cuts it, or, when that is missing, everything after
// the marker so the rest can still be looked at.
ByteSet CutBody(BytesRef file, int32_t openAt, SealInspection* r) {
    const int32_t bodyStart = openAt + kMarkerLength;
    const int32_t closeAt = FindBytes(file, PayloadCloseMarker(), bodyStart);
    if (closeAt < 1) {
        r->problems |= kProblemNoCloseMarker;
        return BytesMid(file, bodyStart, file.n - bodyStart + 1);
    }
    r->bytesAfterEnd = file.n - (closeAt + kMarkerLength - 1);
    return TakePayloadBody(file);
}

// The header, "|password----stamp|" enciphered, before the first "@BBB".
void ReadHeader(BytesRef body, SealInspection* r) {
    const ByteSet headerCipher = TakeHeaderCipher(body);
    if (!IsWrittenCipher(headerCipher)) {
        r->problems |= kProblemHeaderCipher;
        return;
    }
    bool whole = false;
    const Text header = DecipherWhole(headerCipher, &whole);
    const SealHeaderParts parts = SplitSealHeader(header);
    const Text stored = BytesToText(parts.storedPassword);
    const Text stamp = BytesToText(parts.unlockStamp);
    // Cut and joined again, a header of the written form gives itself back.
    if (!whole || stored.IsEmpty() || CompareTexts(SealHeaderOf(stored, stamp), header) != 0) {
        r->problems |= kProblemHeaderForm;
        return;
    }
    r->passwordKnown = true;
    r->passwordSet = CompareTexts(stored, kNoPasswordMark) != 0;
    // A stamp that does not convert is not kept: it may hold anything, even
    // part of a password that was cut at a "----".
    DateTime moment = 0.0;
    if (!TryTextToDateTime(stamp, &moment)) {
        r->problems |= kProblemStampUnreadable;
        return;
    }
    r->opensKnown = true;
    r->stamp = stamp;
    r->opens = moment;
}

// The letter: everything after the first "@BBB" up to the payload's end.
void ReadLetter(BytesRef body, int32_t headerEndAt, SealInspection* r) {
    const ByteSet messageCipher = TakeMessageCipher(body);
    const int32_t rest = body.n - (headerEndAt + kMarkerLength - 1);
    if (!IsWrittenCipher(messageCipher) || messageCipher.Length() != rest) {
        r->problems |= kProblemLetterCipher;
        return;
    }
    bool whole = false;
    Text letter = DecipherWhole(messageCipher, &whole);
    if (!whole) {
        r->problems |= kProblemLetterZero;
        return;
    }
    r->letterKnown = true;
    r->letter = static_cast<Text&&>(letter);
}

}  // namespace

bool IsWrittenCipher(BytesRef cipher) {
    if (cipher.n < kSaltLength || (cipher.n - kSaltLength) % 2 != 0) return false;
    for (int32_t i = 0; i < cipher.n; ++i) {
        if (!IsUpperHex(cipher.p[i])) return false;
    }
    return true;
}

bool IsWindowsExecutable(BytesRef head) {
    if (head.n < 0x40 || head.p[0] != 'M' || head.p[1] != 'Z') return false;
    const uint32_t pe = Read32(head, 0x3C);
    if (pe > static_cast<uint32_t>(head.n) - 4) return false;
    const int32_t at = static_cast<int32_t>(pe);
    return head.p[at] == 'P' && head.p[at + 1] == 'E' && head.p[at + 2] == 0 && head.p[at + 3] == 0;
}

SealInspection InspectSealedFile(BytesRef file) {
    SealInspection r;
    if (file.n <= 0) {
        r.problems |= kProblemEmptyFile;
        return r;
    }
    // The head, as the viewer's reading rules see it: everything before
    // the first "@AAA".
    const int32_t openAt = FindBytes(file, PayloadOpenMarker());
    r.headLength = openAt >= 1 ? openAt - 1 : file.n;
    r.headIsExecutable = IsWindowsExecutable(BytesRef(file.p, r.headLength));
    if (!r.headIsExecutable) r.problems |= kProblemNoExecutableHead;
    if (openAt < 1) {
        r.problems |= kProblemNoOpenMarker;
        return r;
    }
    const ByteSet body = CutBody(file, openAt, &r);
    const int32_t headerEndAt = FindBytes(body, TextBytes(kHeaderEndMarker));
    if (headerEndAt < 1) {
        r.problems |= kProblemNoHeaderEnd;
        return r;
    }
    ReadHeader(body, &r);
    ReadLetter(body, headerEndAt, &r);
    return r;
}

}  // namespace vesperin
