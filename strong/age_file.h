// An age file as age's own Encrypt and Decrypt make and open it: the header
// (the version line, one stanza per recipient, the MAC under the file key),
// then the payload (strong/age_payload.h). Each kind of recipient wraps the
// file key into its stanza and unwraps it from one in a file of its own
// (strong/tlock.h, age_scrypt.h, age_x25519.h); header, MAC and payload are
// joined here, once each way.
#pragma once
#include <cstdint>

#include "runtime/text.h"
#include "strong/age_header.h"
#include "strong/age_payload.h"

namespace vesperin {

// The age file of `plain` for `count` stanzas (1..kAgeMaxStanzas), each
// wrapping `fileKey`: the header and its MAC, then the payload sealed after
// `nonce`. Empty for another count.
ByteSet SealAgeFile(const AgeStanzaToWrite* stanzas, int32_t count, const uint8_t fileKey[kAgeFileKeyBytes],
                    const uint8_t nonce[kAgeNonceBytes], BytesRef plain);

// The length of the age file of a `plainLength`-byte text behind a header
// of `headerLength` bytes.
int64_t AgeFileBytes(int32_t headerLength, int32_t plainLength);

// SealAgeFile over the text's own bytes: `file` holds
// AgeFileBytes(header.n, plainLength) bytes with the text in the last
// plainLength of them; `header` (WriteAgeHeader's for `fileKey`) goes first,
// then the payload sealed after `nonce`, each chunk written before any text
// still to be read. What sealing a letter of a hundred megabytes holds once.
void SealAgeFileInPlace(BytesRef header, const uint8_t fileKey[kAgeFileKeyBytes], const uint8_t nonce[kAgeNonceBytes],
                        uint8_t* file, int32_t plainLength);

enum class AgeFileProblem {
    kNone,
    kBadHeader,    // the header did not read (its AgeHeaderProblem says how)
    kMacMismatch,  // the header's MAC is not the file key's: another key, or a changed header
    kBadPayload,   // the payload does not open under the file key (see AgePayloadProblem)
};

// Opens `file`, whose header ReadAgeHeader read into `header`, with the file
// key one of its stanzas unwrapped: the header's MAC first, then the
// payload. `plain` is given the text only when the MAC matches and every
// chunk authenticates (kNone), and is left as it was otherwise.
AgeFileProblem OpenAgeFile(BytesRef file, const AgeHeader& header, const uint8_t fileKey[kAgeFileKeyBytes],
                           ByteSet* plain);

}  // namespace vesperin
