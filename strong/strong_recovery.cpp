// Opening with the recovery key: the X25519 stanza the sealer's key
// unwraps, at any time and with no beacon. Apart from the reading and
// opening of strong/strong_open.cpp, so the strong viewer, which opens by
// the round alone, takes in none of it.
#include "strong/strong_seal.h"

#include "strong/age_x25519.h"
#include "strong/secrets.h"

namespace vesperin {

Opened OpenAgeFileWithIdentities(BytesRef ageFile, const uint8_t* identities, int32_t count, int32_t* opener) {
    Opened opened{OpenResult::kDamaged, ByteSet()};
    AgeHeader header;
    ReadAgeHeader(ageFile, &header);
    uint8_t fileKey[kAgeFileKeyBytes];
    switch (UnwrapX25519(header, identities, count, fileKey, opener)) {
        case X25519Unwrap::kFileKey: break;
        case X25519Unwrap::kNotMine: opened.result = OpenResult::kNotTheKey; return opened;
        case X25519Unwrap::kMalformed: return opened;
    }
    opened = OpenAgeFileWithKey(ageFile, header, fileKey);
    WipeBytes(fileKey, kAgeFileKeyBytes);
    return opened;
}

// Here rather than beside ReadOwnStrongLetter: reading the recovery line
// takes in the X25519 recipient's code, which the viewer has no use for.
void ReadStrongLetter(BytesRef file, StrongLetter* letter) {
    ReadStrongFile(file, &letter->file);
    BelieveEarlierVersion(&letter->file);
    ReadStrongLock(letter);
    // Its writer names only a key it could wrap for: a line that does not
    // decode, or names a key no identity opens with, was changed.
    if (letter->problem == StrongFileProblem::kNone && !ReadRecoveryLine(letter->file.tail, letter->recoveryKey)) {
        letter->problem = StrongFileProblem::kBadRecoveryLine;
    }
}

bool ReadRecoveryLine(const StrongTail& tail, uint8_t key[kX25519Bytes]) {
    for (int32_t i = 0; i < kX25519Bytes; ++i) key[i] = 0;
    if (tail.recovery.n == 0) return true;
    return ReadX25519Recipient(tail.recovery, key) && IsUsableX25519Recipient(key);
}

}  // namespace vesperin
