// The scrypt recipient, with age's checks: canonical decimal work factor
// 1..22, a 16-byte salt, a 32-byte body, and no other stanza beside it.
#include "strong/age_scrypt.h"

#include <cstring>

#include "strong/chacha20poly1305.h"
#include "strong/encoding.h"
#include "strong/scrypt.h"
#include "strong/secrets.h"

namespace vesperin {
namespace {

constexpr char kSaltLabel[] = "age-encryption.org/v1/scrypt";
constexpr int32_t kLabelBytes = static_cast<int32_t>(sizeof kSaltLabel - 1);

// A work factor as age writes it: decimal digits, no leading zero, 1..22.
int32_t ReadLogN(BytesRef text) {
    if (text.n < 1 || text.n > 2 || text.p[0] == '0') return -1;
    int32_t v = 0;
    for (int32_t i = 0; i < text.n; ++i) {
        if (text.p[i] < '0' || text.p[i] > '9') return -1;
        v = v * 10 + (text.p[i] - '0');
    }
    return v <= kScryptReadMaxLogN ? v : -1;
}

void WrapKey(BytesRef password, const uint8_t salt[kScryptSaltBytes], int32_t logN, uint8_t key[kAeadKeyBytes],
             bool* ok) {
    uint8_t labelled[kLabelBytes + kScryptSaltBytes];
    std::memcpy(labelled, kSaltLabel, kLabelBytes);
    std::memcpy(labelled + kLabelBytes, salt, kScryptSaltBytes);
    *ok = Scrypt(password, BytesRef(labelled, sizeof labelled), logN, key, kAeadKeyBytes);
}

}  // namespace

ScryptUnwrap UnwrapScrypt(const AgeHeader& header, BytesRef password, uint8_t fileKey[kAgeFileKeyBytes]) {
    const AgeStanza* stanza = nullptr;
    for (int32_t i = 0; i < header.stanzaCount; ++i) {
        if (IsStanzaType(header.stanzas[i], "scrypt")) stanza = &header.stanzas[i];
    }
    if (stanza == nullptr) return ScryptUnwrap::kNoMatch;
    if (header.stanzaCount != 1 || stanza->argumentCount != 3) return ScryptUnwrap::kMalformed;
    uint8_t salt[kScryptSaltBytes + 2];
    const BytesRef saltText = stanza->arguments[1];
    if (saltText.n != Base64Length(kScryptSaltBytes, false) || Base64Decode(saltText, false, salt) != kScryptSaltBytes) {
        return ScryptUnwrap::kMalformed;
    }
    const int32_t logN = ReadLogN(stanza->arguments[2]);
    if (logN < 0) return ScryptUnwrap::kMalformed;
    if (stanza->body.Length() != kAgeFileKeyBytes + kAeadTagBytes) return ScryptUnwrap::kMalformed;
    if (logN > kScryptMaxLogN) return ScryptUnwrap::kTooMuchMemory;
    uint8_t key[kAeadKeyBytes];
    bool ok = false;
    WrapKey(password, salt, logN, key, &ok);
    if (!ok) return ScryptUnwrap::kTooMuchMemory;
    const uint8_t zeroNonce[kAeadNonceBytes] = {};
    const bool opened = AeadOpen(key, zeroNonce, BytesRef(), stanza->body, fileKey);
    WipeBytes(key, kAeadKeyBytes);
    return opened ? ScryptUnwrap::kFileKey : ScryptUnwrap::kNoMatch;
}

bool IsScryptHeader(const AgeHeader& header) {
    return header.problem == AgeHeaderProblem::kNone && header.stanzaCount == 1 &&
           IsStanzaType(header.stanzas[0], "scrypt");
}

// "scrypt", the salt in base64 and a work factor of up to two digits.
static_assert(6 + 1 + 22 + 1 + 2 <= kAgeStanzaLineMaxBytes, "the scrypt line fits");
static_assert(kAgeFileKeyBytes + kAeadTagBytes <= kAgeWrittenBodyMaxBytes, "the scrypt body fits");

bool WrapScrypt(BytesRef password, const uint8_t salt[kScryptSaltBytes], int32_t logN,
                const uint8_t fileKey[kAgeFileKeyBytes], WrappedStanza* stanza) {
    uint8_t key[kAeadKeyBytes];
    bool ok = false;
    WrapKey(password, salt, logN, key, &ok);
    if (!ok) return false;
    const uint8_t zeroNonce[kAeadNonceBytes] = {};
    AeadSeal(key, zeroNonce, BytesRef(), fileKey, kAgeFileKeyBytes, stanza->body);
    WipeBytes(key, kAeadKeyBytes);
    stanza->bodyLength = kAgeFileKeyBytes + kAeadTagBytes;
    StartStanzaLine(&stanza->line, "scrypt");
    AddBase64Argument(&stanza->line, BytesRef(salt, kScryptSaltBytes));
    AddDecimalArgument(&stanza->line, static_cast<uint64_t>(logN));
    return true;
}

}  // namespace vesperin
