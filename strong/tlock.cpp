// Boneh-Franklin IBE as drand's tlock and tlock-js compute it:
//   encrypt: r = H3(sigma, M); U = r * G2; V = sigma XOR H2(e(H(id), P)^r);
//            W = M XOR H4(sigma)
//   decrypt: sigma = V XOR H2(e(signature, U)); M = W XOR H4(sigma); and
//            r * G2 must be U again.
#include "strong/tlock.h"

#include <cstring>

#include "strong/encoding.h"
#include "strong/secrets.h"
#include "strong/sha256_blst.h"

namespace vesperin {
namespace {

constexpr int32_t kSigmaBytes = 16;

}  // namespace

// H2 (of the pairing value, gt serialised as the Go implementation does:
// see PairPoints) and H4 (of sigma): the first 16 bytes of SHA-256(label ||
// input). Declared for its check too (tests/strong/primitive_steps.h),
// which pins H2 against tlock-js.
void TlockHash(const char* label, const uint8_t* input, int32_t length, uint8_t out[kSigmaBytes]) {
    Sha256State state;
    vesperin_sha256_init(&state);
    vesperin_sha256_update(&state, label, 6);
    vesperin_sha256_update(&state, input, static_cast<size_t>(length));
    uint8_t digest[32];
    vesperin_sha256_final(digest, &state);
    std::memcpy(out, digest, kSigmaBytes);
}

namespace {

// H3: h = SHA-256("IBE-H3" || sigma || M); then for i = 1, 2, ... the first
// SHA-256(i as 2 bytes little-endian || h) whose first byte, shifted right
// by one bit, leaves a number below the group order.
bool Hash3(const uint8_t sigma[kSigmaBytes], const uint8_t message[kSigmaBytes], uint8_t scalar[kScalarBytes]) {
    Sha256State state;
    vesperin_sha256_init(&state);
    vesperin_sha256_update(&state, "IBE-H3", 6);
    vesperin_sha256_update(&state, sigma, kSigmaBytes);
    vesperin_sha256_update(&state, message, kSigmaBytes);
    uint8_t h[32];
    vesperin_sha256_final(h, &state);
    for (uint32_t i = 1; i < 65535; ++i) {
        const uint8_t counter[2] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
        vesperin_sha256_init(&state);
        vesperin_sha256_update(&state, counter, 2);
        vesperin_sha256_update(&state, h, 32);
        vesperin_sha256_final(scalar, &state);
        scalar[0] = static_cast<uint8_t>(scalar[0] >> 1);
        if (IsBelowGroupOrder(scalar)) return true;
    }
    return false;
}

void Xor16(uint8_t* out, const uint8_t* a, const uint8_t* b) {
    for (int i = 0; i < kSigmaBytes; ++i) out[i] = static_cast<uint8_t>(a[i] ^ b[i]);
}

}  // namespace

void RoundIdentity(uint64_t round, uint8_t identity[32]) {
    uint8_t be[8];
    for (int i = 0; i < 8; ++i) be[i] = static_cast<uint8_t>(round >> (56 - 8 * i));
    Sha256(BytesRef(be, 8), identity);
}

bool TlockEncrypt(const uint8_t publicKey[kG2Bytes], uint64_t round, const uint8_t fileKey[kAgeFileKeyBytes],
                  const uint8_t sigma[16], uint8_t body[kTlockBodyBytes]) {
    uint8_t r[kScalarBytes];
    if (!Hash3(sigma, fileKey, r)) return false;
    uint8_t identity[32];
    RoundIdentity(round, identity);
    uint8_t gt[kGtBytes];
    if (!PairIdentity(identity, r, publicKey, gt)) return false;
    G2GeneratorTimes(r, body);
    uint8_t mask[kSigmaBytes];
    TlockHash("IBE-H2", gt, kGtBytes, mask);
    Xor16(body + kG2Bytes, sigma, mask);
    TlockHash("IBE-H4", sigma, kSigmaBytes, mask);
    Xor16(body + kG2Bytes + kSigmaBytes, fileKey, mask);
    WipeBytes(r, sizeof r);
    WipeBytes(mask, sizeof mask);
    return true;
}

bool TlockDecrypt(const uint8_t signature[kG1Bytes], const uint8_t body[kTlockBodyBytes],
                  uint8_t fileKey[kAgeFileKeyBytes]) {
    uint8_t gt[kGtBytes];
    if (!PairPoints(signature, body, gt)) return false;
    uint8_t sigma[kSigmaBytes];
    TlockHash("IBE-H2", gt, kGtBytes, sigma);
    Xor16(sigma, sigma, body + kG2Bytes);
    uint8_t mask[kSigmaBytes];
    TlockHash("IBE-H4", sigma, kSigmaBytes, mask);
    uint8_t message[kSigmaBytes];
    Xor16(message, mask, body + kG2Bytes + kSigmaBytes);
    uint8_t r[kScalarBytes];
    const bool ok = Hash3(sigma, message, r) && IsG2GeneratorTimes(r, body);
    if (ok) std::memcpy(fileKey, message, kAgeFileKeyBytes);
    WipeBytes(sigma, sizeof sigma);
    WipeBytes(message, sizeof message);
    WipeBytes(r, sizeof r);
    return ok;
}

TlockStanza FindTlockStanza(const AgeHeader& header) {
    TlockStanza result{};
    int32_t count = 0;
    for (int32_t i = 0; i < header.stanzaCount; ++i) {
        if (IsStanzaType(header.stanzas[i], "tlock")) {
            ++count;
            result.stanza = &header.stanzas[i];
        }
    }
    if (count != 1) return TlockStanza{};
    const AgeStanza& s = *result.stanza;
    if (s.argumentCount != 3 || !ReadDecimal(s.arguments[1], &result.round) || result.round == 0 ||
        !HexDecode(s.arguments[2], result.chainHash, kChainHashBytes) || s.body.Length() != kTlockBodyBytes) {
        return TlockStanza{};
    }
    result.found = true;
    return result;
}

OtherStanzas OtherStanzasThan(const AgeHeader& header, const char* type) {
    OtherStanzas others{};
    for (int32_t i = 0; i < header.stanzaCount; ++i) {
        const AgeStanza& stanza = header.stanzas[i];
        if (IsStanzaType(stanza, type) || stanza.argumentCount < 1) continue;
        int32_t t = 0;
        while (t < others.typeCount && !SameBytes(others.types[t], stanza.arguments[0])) ++t;
        if (t == others.typeCount) others.types[others.typeCount++] = stanza.arguments[0];
        ++others.counts[t];
    }
    return others;
}

// "tlock", a round of up to 20 digits and the chain hash in hex.
static_assert(5 + 1 + 20 + 1 + 2 * kChainHashBytes <= kAgeStanzaLineMaxBytes, "the tlock line fits");
static_assert(kTlockBodyBytes <= kAgeWrittenBodyMaxBytes, "the tlock body fits");

bool WrapTlock(const ChainInfo& chain, uint64_t round, const uint8_t fileKey[kAgeFileKeyBytes],
               const uint8_t sigma[16], WrappedStanza* stanza) {
    if (!TlockEncrypt(chain.publicKey, round, fileKey, sigma, stanza->body)) return false;
    stanza->bodyLength = kTlockBodyBytes;
    StartStanzaLine(&stanza->line, "tlock");
    AddDecimalArgument(&stanza->line, round);
    AddHexArgument(&stanza->line, BytesRef(chain.hash, kChainHashBytes));
    return true;
}

bool UnwrapTlock(const AgeHeader& header, const uint8_t signature[kG1Bytes], uint8_t fileKey[kAgeFileKeyBytes]) {
    const TlockStanza lock = FindTlockStanza(header);
    return lock.found && TlockDecrypt(signature, lock.stanza->body.Data(), fileKey);
}

}  // namespace vesperin
