// Opening with the recovery key: the X25519 stanza the sealer's key
// unwraps, at any time and with no beacon. Apart from the reading and
// opening of strong/strong_open.cpp, so the strong viewer, which opens by
// the round alone, takes in none of it.
#include "strong/strong_seal.h"

#include "strong/age_x25519.h"
#include "strong/secrets.h"

namespace vesperin {

Opened OpenAgeFileWithIdentities(BytesRef ageFile, const uint8_t* identities, int32_t count) {
    Opened opened{OpenResult::kDamaged, ByteSet()};
    AgeHeader header;
    ReadAgeHeader(ageFile, &header);
    uint8_t fileKey[kAgeFileKeyBytes];
    switch (UnwrapX25519(header, identities, count, fileKey)) {
        case X25519Unwrap::kFileKey: break;
        case X25519Unwrap::kNotMine: opened.result = OpenResult::kNotTheKey; return opened;
        case X25519Unwrap::kMalformed: return opened;
    }
    opened = OpenAgeFileWithKey(ageFile, header, fileKey);
    WipeBytes(fileKey, kAgeFileKeyBytes);
    return opened;
}

Opened OpenStrongLetterWithIdentities(const StrongLetter& letter, const uint8_t* identities, int32_t count,
                                      BytesRef typedPassword) {
    if (letter.problem != StrongFileProblem::kNone) return Opened{OpenResult::kDamaged, ByteSet()};
    return ThenThePasswordLayer(letter, OpenAgeFileWithIdentities(letter.file.ageFile, identities, count),
                                typedPassword);
}


}  // namespace vesperin
