// Timelock encryption as drand's tlock does it for the scheme
// bls-unchained-g1-rfc9380: the 16-byte age file key is encrypted to the
// identity of a round (SHA-256 of its number, big-endian in 8 bytes) with
// Boneh-Franklin identity-based encryption (the CCA form with H2, H3, H4),
// U on G2; the round's signature on G1 is the identity's private key.
// In the age header: "-> tlock <round> <chain hash>" with the body U || V || W.
#pragma once
#include <cstdint>

#include "runtime/text.h"
#include "strong/age_header.h"
#include "strong/bls.h"
#include "strong/chain.h"

namespace vesperin {

inline constexpr int32_t kTlockBodyBytes = kG2Bytes + 16 + 16;  // U || V || W

// The identity of a round: SHA-256 of the round as a big-endian uint64.
void RoundIdentity(uint64_t round, uint8_t identity[32]);

// Encrypts the file key to `round` under the chain's key; `sigma` is 16
// random bytes. False when the key does not decode or H3 finds no scalar.
bool TlockEncrypt(const uint8_t publicKey[kG2Bytes], uint64_t round, const uint8_t fileKey[kAgeFileKeyBytes],
                  const uint8_t sigma[16], uint8_t body[kTlockBodyBytes]);

// Decrypts with the round's signature; false when the signature or U does
// not decode, or U is not r * G2 for the r the decryption recovers (a body
// made for another round or key, or damaged).
bool TlockDecrypt(const uint8_t signature[kG1Bytes], const uint8_t body[kTlockBodyBytes],
                  uint8_t fileKey[kAgeFileKeyBytes]);

// The tlock stanza of a header: the only stanza of type "tlock", with a
// round (canonical decimal, 1 or more) and a chain hash (64 lower-case hex
// digits), and a body of kTlockBodyBytes.
struct TlockStanza {
    bool found;        // false when there is none, or more than one, or it is malformed
    uint64_t round;
    uint8_t chainHash[kChainHashBytes];
    const AgeStanza* stanza;
};
TlockStanza FindTlockStanza(const AgeHeader& header);

// The stanzas of a header beside its tlock stanza, by type in the order
// each type first appears: what a bare age file made by other tools holds
// besides its lock, for its readers to name (each opens the letter
// without drand for whoever holds its key or password).
struct OtherStanzas {
    int32_t typeCount;
    BytesRef types[kAgeMaxStanzas];  // views into the header's file
    int32_t counts[kAgeMaxStanzas];
};
OtherStanzas OtherStanzasThan(const AgeHeader& header, const char* type);

// The file key wrapped for `round` of the chain: the stanza "tlock <round>
// <chain hash>" whose body TlockEncrypt makes from `sigma`, 16 random bytes.
// False as TlockEncrypt is.
bool WrapTlock(const ChainInfo& chain, uint64_t round, const uint8_t fileKey[kAgeFileKeyBytes],
               const uint8_t sigma[16], WrappedStanza* stanza);

// The file key from the header's tlock stanza (FindTlockStanza) with the
// round's signature; false when there is none or it does not open.
bool UnwrapTlock(const AgeHeader& header, const uint8_t signature[kG1Bytes], uint8_t fileKey[kAgeFileKeyBytes]);

}  // namespace vesperin
