// The X25519 recipient with age's checks: exactly one argument after the
// type, a share that is the canonical base64 of 32 bytes, a body of 32 bytes
// checked before anything is decrypted, and no all-zero shared secret.
#include "strong/age_x25519.h"

#include <cstring>

#include "strong/bech32.h"
#include "strong/chacha20poly1305.h"
#include "strong/encoding.h"
#include "strong/hmac.h"
#include "strong/secrets.h"

namespace vesperin {
namespace {

constexpr char kWrapLabel[] = "age-encryption.org/v1/X25519";
constexpr char kStanzaType[] = "X25519";
constexpr char kRecipientHrp[] = "age";
constexpr char kIdentityHrp[] = "AGE-SECRET-KEY-";
constexpr char kIdentityStart[] = "AGE-SECRET-KEY-1";
constexpr char kPublicKeyComment[] = "# public key: ";
constexpr int32_t kShareChars = 43;

static_assert(kX25519StanzaBodyBytes == kAgeFileKeyBytes + kAeadTagBytes, "the body is the sealed file key");
static_assert(kX25519StanzaLineBytes <= kAgeStanzaLineMaxBytes, "the X25519 line fits");
static_assert(kX25519StanzaBodyBytes <= kAgeWrittenBodyMaxBytes, "the X25519 body fits");

BytesRef Constant(const char* text) { return TextBytes(text); }

// HKDF-SHA-256(shared secret, share || recipient, the label).
void WrapKey(const uint8_t shared[kX25519Bytes], const uint8_t share[kX25519Bytes],
             const uint8_t recipient[kX25519Bytes], uint8_t key[kAeadKeyBytes]) {
    uint8_t salt[2 * kX25519Bytes];
    std::memcpy(salt, share, kX25519Bytes);
    std::memcpy(salt + kX25519Bytes, recipient, kX25519Bytes);
    Hkdf(BytesRef(shared, kX25519Bytes), BytesRef(salt, sizeof salt), Constant(kWrapLabel), key, kAeadKeyBytes);
}

// One stanza with one identity whose public key is already worked out.
X25519Unwrap Unwrap(const AgeStanza& stanza, const uint8_t identity[kX25519Bytes],
                    const uint8_t ownRecipient[kX25519Bytes], uint8_t fileKey[kAgeFileKeyBytes]) {
    if (!IsStanzaType(stanza, kStanzaType)) return X25519Unwrap::kNotMine;
    if (stanza.argumentCount != 2) return X25519Unwrap::kMalformed;
    uint8_t share[kX25519Bytes + 2];
    const BytesRef shareText = stanza.arguments[1];
    if (shareText.n != kShareChars || Base64Decode(shareText, false, share) != kX25519Bytes) {
        return X25519Unwrap::kMalformed;
    }
    // The length first: a body of another length is never tried, so no
    // key can be told from another by which lengths it accepts.
    if (stanza.body.Length() != kX25519StanzaBodyBytes) return X25519Unwrap::kMalformed;
    uint8_t shared[kX25519Bytes];
    X25519(identity, share, shared);
    if (IsAllZeroX25519(shared)) return X25519Unwrap::kMalformed;
    uint8_t key[kAeadKeyBytes];
    WrapKey(shared, share, ownRecipient, key);
    WipeBytes(shared, kX25519Bytes);
    const uint8_t zeroNonce[kAeadNonceBytes] = {};
    const bool opened = AeadOpen(key, zeroNonce, BytesRef(), stanza.body, fileKey);
    WipeBytes(key, kAeadKeyBytes);
    return opened ? X25519Unwrap::kFileKey : X25519Unwrap::kNotMine;
}

// The 32-byte scalar of an identity "AGE-SECRET-KEY-1…" (upper case, as the
// HRP compared says); false, with `identity` zeroed, for anything else.
bool ReadIdentity(BytesRef text, uint8_t identity[kX25519Bytes]) {
    const Bech32Decoded decoded = Bech32Decode(text, identity, kX25519Bytes);
    if (decoded.problem == Bech32Problem::kNone && SameBytes(decoded.hrp, Constant(kIdentityHrp)) &&
        decoded.length == kX25519Bytes) {
        return true;
    }
    WipeBytes(identity, kX25519Bytes);
    return false;
}

// True when the line starts as an X25519 identity, in either case: a
// lower-case one is a bad key rather than a line of another kind.
bool StartsAsIdentity(BytesRef line) {
    const int32_t n = static_cast<int32_t>(sizeof kIdentityStart - 1);
    if (line.n < n) return false;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t c = line.p[i];
        const uint8_t upper = c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c;
        if (upper != static_cast<uint8_t>(kIdentityStart[i])) return false;
    }
    return true;
}

void WipeWhole(ByteSet* bytes) {
    if (bytes->Length() > 0) WipeBytes(bytes->MutableData(), bytes->Length());
}

}  // namespace

bool WrapX25519(const uint8_t recipient[kX25519Bytes], const uint8_t fileKey[kAgeFileKeyBytes],
                const uint8_t ephemeralSecret[kX25519Bytes], WrappedStanza* stanza) {
    uint8_t shared[kX25519Bytes];
    X25519(ephemeralSecret, recipient, shared);
    if (IsAllZeroX25519(shared)) return false;
    uint8_t share[kX25519Bytes];
    X25519Base(ephemeralSecret, share);
    uint8_t key[kAeadKeyBytes];
    WrapKey(shared, share, recipient, key);
    WipeBytes(shared, kX25519Bytes);
    const uint8_t zeroNonce[kAeadNonceBytes] = {};
    AeadSeal(key, zeroNonce, BytesRef(), fileKey, kAgeFileKeyBytes, stanza->body);
    WipeBytes(key, kAeadKeyBytes);
    stanza->bodyLength = kX25519StanzaBodyBytes;
    StartStanzaLine(&stanza->line, kStanzaType);
    AddBase64Argument(&stanza->line, BytesRef(share, kX25519Bytes));
    return true;
}

X25519Unwrap UnwrapX25519Stanza(const AgeStanza& stanza, const uint8_t identity[kX25519Bytes],
                                uint8_t fileKey[kAgeFileKeyBytes]) {
    uint8_t own[kX25519Bytes];
    X25519Base(identity, own);
    return Unwrap(stanza, identity, own, fileKey);
}

X25519Unwrap UnwrapX25519(const AgeHeader& header, const uint8_t* identities, int32_t count,
                          uint8_t fileKey[kAgeFileKeyBytes], int32_t* opener) {
    if (header.problem != AgeHeaderProblem::kNone) return X25519Unwrap::kMalformed;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* identity = identities + static_cast<int64_t>(i) * kX25519Bytes;
        uint8_t own[kX25519Bytes];
        X25519Base(identity, own);
        for (int32_t s = 0; s < header.stanzaCount; ++s) {
            const X25519Unwrap result = Unwrap(header.stanzas[s], identity, own, fileKey);
            if (result == X25519Unwrap::kFileKey && opener != nullptr) *opener = i;
            if (result != X25519Unwrap::kNotMine) return result;
        }
    }
    return X25519Unwrap::kNotMine;
}

bool IsUsableX25519Recipient(const uint8_t recipient[kX25519Bytes]) {
    // Canonical: below p = 2^255 - 19, little-endian.
    if (recipient[31] & 0x80) return false;
    bool belowTop = recipient[31] != 0x7F || recipient[0] < 0xED;
    for (int32_t i = 1; i < 31 && !belowTop; ++i) belowTop = recipient[i] != 0xFF;
    if (!belowTop) return false;
    // Small order: clamping makes every scalar a multiple of the cofactor,
    // so any one gives zero for such a point, before a random byte is drawn.
    const uint8_t probe[kX25519Bytes] = {9};
    uint8_t shared[kX25519Bytes];
    X25519(probe, recipient, shared);
    return !IsAllZeroX25519(shared);
}

Text X25519RecipientText(const uint8_t recipient[kX25519Bytes]) {
    char text[kX25519RecipientChars];
    Bech32Encode(Constant(kRecipientHrp), BytesRef(recipient, kX25519Bytes), false, text);
    return Text::FromBytes(text, kX25519RecipientChars);
}

Text X25519RecipientOfIdentity(const uint8_t identity[kX25519Bytes]) {
    uint8_t recipient[kX25519Bytes];
    X25519Base(identity, recipient);
    return X25519RecipientText(recipient);
}

bool ReadX25519Recipient(BytesRef text, uint8_t recipient[kX25519Bytes]) {
    uint8_t key[kX25519Bytes];
    const Bech32Decoded decoded = Bech32Decode(text, key, kX25519Bytes);
    if (decoded.problem != Bech32Problem::kNone || !SameBytes(decoded.hrp, Constant(kRecipientHrp)) ||
        decoded.length != kX25519Bytes) {
        return false;
    }
    std::memcpy(recipient, key, kX25519Bytes);
    return true;
}

IdentityFile::~IdentityFile() { WipeWhole(&identities); }

void ReadIdentityFile(BytesRef file, IdentityFile* result) {
    WipeWhole(&result->identities);
    result->identities = ByteSet();
    result->problem = IdentityFileProblem::kNone;
    result->line = 0;
    result->count = 0;
    if (file.n > kIdentityFileMaxBytes) {
        result->problem = IdentityFileProblem::kTooLarge;
        return;
    }
    // Every identity line has kX25519IdentityChars characters, so this
    // holds as many as the file can.
    ByteSet found = ByteSet::Make((file.n / kX25519IdentityChars + 1) * kX25519Bytes);
    int32_t count = 0;
    int32_t lineNumber = 0;
    for (int32_t start = 0; start < file.n;) {
        const uint8_t* lf = static_cast<const uint8_t*>(std::memchr(file.p + start, '\n', file.n - start));
        const int32_t end = lf != nullptr ? static_cast<int32_t>(lf - file.p) : file.n;
        int32_t length = end - start;
        if (length > 0 && file.p[start + length - 1] == '\r') --length;
        const BytesRef line(file.p + start, length);
        ++lineNumber;
        start = end + 1;
        if (line.n == 0 || line.p[0] == '#') continue;
        IdentityFileProblem problem = IdentityFileProblem::kBadLine;
        if (StartsAsIdentity(line)) {
            if (ReadIdentity(line, found.MutableData() + static_cast<int64_t>(count) * kX25519Bytes)) {
                ++count;
                continue;
            }
            problem = IdentityFileProblem::kBadKey;
        }
        WipeWhole(&found);
        result->problem = problem;
        result->line = lineNumber;
        return;
    }
    if (count == 0) {
        result->problem = IdentityFileProblem::kNoIdentity;
        return;
    }
    result->count = count;
    result->identities = ByteSet::FromBytes(found.Data(), count * kX25519Bytes);
    WipeWhole(&found);
}

ByteSet WriteIdentityFile(const uint8_t identity[kX25519Bytes], const BytesRef* comments, int32_t commentCount) {
    const int32_t publicKeyLine = static_cast<int32_t>(sizeof kPublicKeyComment - 1) + kX25519RecipientChars + 1;
    int64_t size = publicKeyLine + kX25519IdentityChars + 1;
    for (int32_t i = 0; i < commentCount; ++i) {
        const BytesRef c = comments[i];
        for (int32_t k = 0; k < c.n; ++k) {
            if (c.p[k] == '\n' || c.p[k] == '\r' || c.p[k] == 0) return ByteSet();
        }
        size += c.n > 0 ? 2 + c.n + 1 : 2;  // "# " text LF, or "#" LF
    }
    if (size > kIdentityFileMaxBytes) return ByteSet();  // never a file the reader refuses
    ByteSet file = ByteSet::Make(static_cast<int32_t>(size));
    char* out = reinterpret_cast<char*>(file.MutableData());
    for (int32_t i = 0; i < commentCount; ++i) {
        *out++ = '#';
        if (comments[i].n > 0) {
            *out++ = ' ';
            std::memcpy(out, comments[i].p, comments[i].n);
            out += comments[i].n;
        }
        *out++ = '\n';
    }
    std::memcpy(out, kPublicKeyComment, sizeof kPublicKeyComment - 1);
    out += sizeof kPublicKeyComment - 1;
    const Text recipient = X25519RecipientOfIdentity(identity);
    std::memcpy(out, recipient.c_str(), kX25519RecipientChars);
    out += kX25519RecipientChars;
    *out++ = '\n';
    Bech32Encode(Constant(kIdentityHrp), BytesRef(identity, kX25519Bytes), true, out);
    out[kX25519IdentityChars] = '\n';
    return file;
}

}  // namespace vesperin
