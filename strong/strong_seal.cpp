// Sealing and opening a strong letter.
#include "strong/strong_seal.h"

#include <cstring>
#include <utility>

#include "runtime/utf8.h"
#include "strong/age_file.h"
#include "strong/age_scrypt.h"
#include "strong/secrets.h"
#include "strong/tlock.h"

namespace vesperin {
namespace {

// The random bytes one sealing takes, filled in one call and in this order
// (the tests pin the bytes and the files they give): the tlock layer's,
// then the password layer's, drawn whether or not there is a password.
struct TlockLayerRandom {
    uint8_t fileKey[kAgeFileKeyBytes];
    uint8_t sigma[16];
    uint8_t nonce[kAgeNonceBytes];
};
struct PasswordLayerRandom {
    uint8_t fileKey[kAgeFileKeyBytes];
    uint8_t salt[kScryptSaltBytes];
    uint8_t nonce[kAgeNonceBytes];
};
struct SealRandom {
    TlockLayerRandom tlock;
    PasswordLayerRandom password;
};
static_assert(sizeof(SealRandom) == kSealRandomBytes, "one sealing's random bytes, without padding");

// The tlock age file of `plain`.
ByteSet SealTlockLayer(BytesRef plain, const ChainInfo& chain, uint64_t round, const TlockLayerRandom& random) {
    WrappedStanza lock;
    if (!WrapTlock(chain, round, random.fileKey, random.sigma, &lock)) return ByteSet();
    const AgeStanzaToWrite stanzas[] = {lock};
    return SealAgeFile(stanzas, 1, random.fileKey, random.nonce, plain);
}

// The password layer: an age file of `letter` whose one stanza is scrypt
// at the work factor age writes.
ByteSet SealPasswordLayer(BytesRef letter, BytesRef password, const PasswordLayerRandom& random) {
    WrappedStanza stanza;
    if (!WrapScrypt(password, random.salt, kScryptWriteLogN, random.fileKey, &stanza)) return ByteSet();
    const AgeStanzaToWrite stanzas[] = {stanza};
    return SealAgeFile(stanzas, 1, random.fileKey, random.nonce, letter);
}

// An age file opened as the ends report it: the letter, or damage.
Opened OpenedWith(BytesRef file, const AgeHeader& header, const uint8_t fileKey[kAgeFileKeyBytes]) {
    Opened opened{OpenResult::kDamaged, ByteSet()};
    if (OpenAgeFile(file, header, fileKey, &opened.plain) == AgeFileProblem::kNone) opened.result = OpenResult::kOpened;
    return opened;
}

// Checks what was built against what was asked: the parts, the tail, the
// lock's round and chain, and both layers opened with the keys just used.
bool ReadsBack(const ByteSet& file, const StrongSealRequest& request, bool password, BytesRef plain,
               const SealRandom& random) {
    StrongLetter letter;
    ReadOwnStrongLetter(file, &letter);
    if (letter.problem != StrongFileProblem::kNone || !SameBytes(letter.file.viewerImage, request.viewerImage) ||
        !SameChain(letter.file.tail.chain, request.chain) || letter.file.tail.password != password ||
        letter.round != request.round || letter.file.tail.relayCount != request.relayCount) {
        return false;
    }
    for (int32_t i = 0; i < request.relayCount; ++i) {
        if (!SameBytes(letter.file.tail.relays[i], request.relays[i])) return false;
    }
    AgeHeader header;
    ReadAgeHeader(letter.file.ageFile, &header);
    Opened outer = OpenedWith(letter.file.ageFile, header, random.tlock.fileKey);
    bool same = outer.result == OpenResult::kOpened && SameBytes(outer.plain, plain);
    if (same && password) {
        AgeHeader innerHeader;
        ReadAgeHeader(outer.plain, &innerHeader);
        same = IsScryptHeader(innerHeader);
        if (same) {
            Opened inner = OpenedWith(outer.plain, innerHeader, random.password.fileKey);
            same = inner.result == OpenResult::kOpened && SameBytes(inner.plain, request.letter);
            WipeBytes(inner.plain.MutableData(), inner.plain.Length());
        }
    }
    // The copies read back are the letter (or its password layer): wiped
    // before their blocks go back.
    WipeBytes(outer.plain.MutableData(), outer.plain.Length());
    return same;
}

StrongSealProblem CheckRequest(const StrongSealRequest& request) {
    if (request.letter.n > kStrongLetterMaxBytes) return StrongSealProblem::kLetterTooLong;
    if (!IsUtf8(request.letter)) return StrongSealProblem::kLetterNotUtf8;
    if (request.letter.n > 0 && std::memchr(request.letter.p, 0, request.letter.n) != nullptr) {
        return StrongSealProblem::kLetterHasZero;
    }
    if (!IsUtf8(request.password)) return StrongSealProblem::kPasswordNotUtf8;
    if (request.relayCount < 1 || request.relayCount > kMaxRelays) return StrongSealProblem::kBadRelays;
    for (int32_t i = 0; i < request.relayCount; ++i) {
        if (!IsRelayUrl(request.relays[i])) return StrongSealProblem::kBadRelays;
    }
    if (!IsProvenChain(request.chain) || !IsG2PublicKey(request.chain.publicKey)) return StrongSealProblem::kBadChain;
    int64_t moment = 0;
    if (!RoundTime(request.chain, request.round, &moment)) return StrongSealProblem::kBadRound;
    if (request.viewerImage.n < kMinViewerImageBytes || request.viewerImage.p[0] != 'M' ||
        request.viewerImage.p[1] != 'Z') {
        return StrongSealProblem::kBadViewerImage;
    }
    return StrongSealProblem::kNone;
}

}  // namespace

BytesRef TrimPassword(BytesRef typed) {
    int32_t start = 0;
    int32_t end = typed.n;
    for (;;) {
        if (start < end && typed.p[start] == ' ') {
            ++start;
        } else if (end - start >= 3 && std::memcmp(typed.p + start, "\xE3\x80\x80", 3) == 0) {
            start += 3;
        } else {
            break;
        }
    }
    for (;;) {
        if (end > start && typed.p[end - 1] == ' ') {
            --end;
        } else if (end - start >= 3 && std::memcmp(typed.p + end - 3, "\xE3\x80\x80", 3) == 0) {
            end -= 3;
        } else {
            break;
        }
    }
    return BytesRef(end > start ? typed.p + start : nullptr, end - start);
}

StrongSealed SealStrong(const StrongSealRequest& request, RandomSource random) {
    StrongSealed sealed{CheckRequest(request), ByteSet()};
    if (sealed.problem != StrongSealProblem::kNone) return sealed;
    SealRandom bytes;
    if (random.fill == nullptr ||
        !random.fill(random.context, reinterpret_cast<uint8_t*>(&bytes), kSealRandomBytes)) {
        sealed.problem = StrongSealProblem::kNoRandomness;
        return sealed;
    }
    const BytesRef password = TrimPassword(request.password);
    const bool hasPassword = password.n > 0;
    ByteSet inner;
    if (hasPassword) inner = SealPasswordLayer(request.letter, password, bytes.password);
    const BytesRef plain = hasPassword ? BytesRef(inner) : request.letter;
    const ByteSet ageFile = SealTlockLayer(plain, request.chain, request.round, bytes.tlock);
    StrongTail tail{};
    tail.chain = request.chain;
    tail.password = hasPassword;
    tail.relayCount = request.relayCount;
    for (int32_t i = 0; i < request.relayCount; ++i) tail.relays[i] = request.relays[i];
    ByteSet file;
    if (ageFile.Length() > 0 && (!hasPassword || inner.Length() > 0)) {
        file = AssembleStrongFile(request.viewerImage, ageFile, tail);
    }
    if (file.Length() == 0 || !ReadsBack(file, request, hasPassword, plain, bytes)) {
        sealed.problem = StrongSealProblem::kDidNotReadBack;
    } else {
        sealed.file = std::move(file);
    }
    WipeBytes(&bytes, kSealRandomBytes);
    return sealed;
}

bool IsPasswordLayer(BytesRef plain) {
    AgeHeader header;
    ReadAgeHeader(plain, &header);
    return IsScryptHeader(header);
}

Opened OpenPasswordLayer(BytesRef inner, BytesRef typedPassword) {
    Opened opened{OpenResult::kDamaged, ByteSet()};
    AgeHeader header;
    ReadAgeHeader(inner, &header);
    if (header.problem != AgeHeaderProblem::kNone) return opened;
    uint8_t fileKey[kAgeFileKeyBytes];
    const BytesRef password = TrimPassword(typedPassword);
    switch (password.n == 0 ? ScryptUnwrap::kNoMatch : UnwrapScrypt(header, password, fileKey)) {
        case ScryptUnwrap::kFileKey: break;
        case ScryptUnwrap::kNoMatch:
            // A scrypt stanza that is there but does not open: the password.
            opened.result = IsScryptHeader(header) ? OpenResult::kWrongPassword : OpenResult::kDamaged;
            return opened;
        case ScryptUnwrap::kMalformed: return opened;
        case ScryptUnwrap::kTooMuchMemory: opened.result = OpenResult::kTooMuchMemory; return opened;
    }
    opened = OpenedWith(inner, header, fileKey);
    WipeBytes(fileKey, kAgeFileKeyBytes);
    return opened;
}

namespace {

// The lock of a file read: its tlock stanza, alone, for the tail's chain,
// at a round the calendar holds.
void ReadLock(StrongLetter* letter) {
    letter->round = 0;
    letter->problem = letter->file.problem;
    if (letter->problem != StrongFileProblem::kNone) return;
    AgeHeader header;
    ReadAgeHeader(letter->file.ageFile, &header);
    const TlockStanza lock = FindTlockStanza(header);
    int64_t moment = 0;
    if (header.problem != AgeHeaderProblem::kNone || !lock.found ||
        std::memcmp(lock.chainHash, letter->file.tail.chain.hash, kChainHashBytes) != 0) {
        letter->problem = StrongFileProblem::kBadLock;
    } else if (header.stanzaCount != 1) {
        // A strong sealed file holds what its writer puts in it: the tlock
        // stanza alone. Another stanza would open the letter another way.
        letter->problem = StrongFileProblem::kOtherStanzas;
    } else if (!RoundTime(letter->file.tail.chain, lock.round, &moment)) {
        letter->problem = StrongFileProblem::kRoundTooLate;
    } else {
        letter->round = lock.round;
    }
}

}  // namespace

void ReadStrongLetter(BytesRef file, StrongLetter* letter) {
    ReadStrongFile(file, &letter->file);
    BelieveEarlierVersion(&letter->file);
    ReadLock(letter);
}

void ReadOwnStrongLetter(BytesRef file, StrongLetter* letter) {
    ReadStrongFile(file, &letter->file);
    ReadLock(letter);
}

Opened OpenTlockAgeFile(BytesRef ageFile, const uint8_t signature[kG1Bytes]) {
    Opened opened{OpenResult::kDamaged, ByteSet()};
    AgeHeader header;
    ReadAgeHeader(ageFile, &header);
    uint8_t fileKey[kAgeFileKeyBytes];
    if (!UnwrapTlock(header, signature, fileKey)) return opened;
    opened = OpenedWith(ageFile, header, fileKey);
    WipeBytes(fileKey, kAgeFileKeyBytes);
    return opened;
}

Opened OpenStrongLetter(const StrongLetter& letter, const uint8_t signature[kG1Bytes], BytesRef typedPassword) {
    if (letter.problem != StrongFileProblem::kNone) return Opened{OpenResult::kDamaged, ByteSet()};
    Opened outer = OpenTlockAgeFile(letter.file.ageFile, signature);
    if (outer.result != OpenResult::kOpened || !letter.file.tail.password) return outer;
    Opened inner = OpenPasswordLayer(outer.plain, typedPassword);
    WipeBytes(outer.plain.MutableData(), outer.plain.Length());
    return inner;
}

}  // namespace vesperin
