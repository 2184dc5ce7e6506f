// Reading and opening a strong letter: the file and its lock as every
// reader takes them, the tlock layer with the round's signature, the
// password layer. What the strong viewer links: nothing here seals.
#include "strong/strong_seal.h"

#include <cstring>
#include <utility>

#include "strong/age_file.h"
#include "strong/age_scrypt.h"
#include "strong/age_x25519.h"
#include "strong/secrets.h"
#include "strong/tlock.h"

namespace vesperin {

Opened OpenAgeFileWithKey(BytesRef file, const AgeHeader& header, const uint8_t fileKey[kAgeFileKeyBytes]) {
    Opened opened{OpenResult::kDamaged, ByteSet()};
    if (OpenAgeFile(file, header, fileKey, &opened.plain) == AgeFileProblem::kNone) opened.result = OpenResult::kOpened;
    return opened;
}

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
    opened = OpenAgeFileWithKey(inner, header, fileKey);
    WipeBytes(fileKey, kAgeFileKeyBytes);
    return opened;
}

namespace {

// A strong sealed file holds what its writer puts in it: the tlock stanza,
// and beside it one X25519 stanza exactly when the tail names a recovery key.
bool HoldsWhatItsWriterPutsIn(const AgeHeader& header, const AgeStanza& lock, bool recovery) {
    if (header.stanzaCount != (recovery ? 2 : 1)) return false;
    for (int32_t i = 0; i < header.stanzaCount; ++i) {
        if (&header.stanzas[i] != &lock && !IsX25519Stanza(header.stanzas[i])) return false;
    }
    return true;
}

}  // namespace

// The lock of a file read: its tlock stanza for the tail's chain, with no
// stanza beside it but the recovery key's, at a round the calendar holds.
void ReadStrongLock(StrongLetter* letter) {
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
    } else if (!HoldsWhatItsWriterPutsIn(header, *lock.stanza, letter->file.tail.recovery.n > 0)) {
        // Another stanza would open the letter another way.
        letter->problem = StrongFileProblem::kOtherStanzas;
    } else if (!RoundTime(letter->file.tail.chain, lock.round, &moment)) {
        letter->problem = StrongFileProblem::kRoundTooLate;
    } else {
        letter->round = lock.round;
    }
}

void ReadOwnStrongLetter(BytesRef file, StrongLetter* letter) {
    ReadStrongFile(file, &letter->file);
    ReadStrongLock(letter);
}

Opened OpenTlockAgeFile(BytesRef ageFile, const uint8_t signature[kG1Bytes]) {
    Opened opened{OpenResult::kDamaged, ByteSet()};
    AgeHeader header;
    ReadAgeHeader(ageFile, &header);
    uint8_t fileKey[kAgeFileKeyBytes];
    if (!UnwrapTlock(header, signature, fileKey)) return opened;
    opened = OpenAgeFileWithKey(ageFile, header, fileKey);
    WipeBytes(fileKey, kAgeFileKeyBytes);
    return opened;
}

Opened ThenThePasswordLayer(const StrongLetter& letter, Opened outer, BytesRef typedPassword) {
    if (outer.result != OpenResult::kOpened || !letter.file.tail.password) return outer;
    Opened inner = OpenPasswordLayer(outer.plain, typedPassword);
    WipeBytes(outer.plain.MutableData(), outer.plain.Length());
    return inner;
}


Opened OpenStrongLetter(const StrongLetter& letter, const uint8_t signature[kG1Bytes], BytesRef typedPassword) {
    if (letter.problem != StrongFileProblem::kNone) return Opened{OpenResult::kDamaged, ByteSet()};
    return ThenThePasswordLayer(letter, OpenTlockAgeFile(letter.file.ageFile, signature), typedPassword);
}


}  // namespace vesperin
