// The strong seal's hand-written primitives against reference libraries:
// libsodium for ChaCha20, Poly1305, their AEAD, HMAC-SHA-256, SHA-256,
// Salsa20/8 and scrypt; OpenSSL for HKDF-SHA-256 and PBKDF2-HMAC-SHA-256.
// Any disagreement, in an output or in a verdict, aborts.
//
// The input is a parameter block (fuzz_support.h): a byte choosing the
// primitive, then its inputs. A data field is empty, a short or long string
// from the input, or a long run made from a short seed, so lengths go past
// what one input holds.
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <sodium.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "strong/chacha20poly1305.h"
#include "strong/hmac.h"
#include "strong/scrypt.h"
#include "strong/secrets.h"
#include "strong/sha256_blst.h"
#include "tests/strong/primitive_steps.h"

namespace vesperin::fuzz {
namespace {

using Buffer = std::vector<uint8_t>;

enum Primitive : uint8_t { kAead, kChaCha20, kPoly1305, kHmac, kSha256, kHkdf, kPbkdf2, kSalsa208, kScrypt, kCount };

// A pointer the reference libraries can take even for no bytes.
const uint8_t* P(const Buffer& b) {
    static const uint8_t kNothing = 0;
    return b.empty() ? &kNothing : b.data();
}
uint8_t* P(Buffer& b) {
    static uint8_t nothing = 0;
    return b.empty() ? &nothing : b.data();
}
BytesRef Ref(const Buffer& b) { return BytesRef(b.empty() ? nullptr : b.data(), static_cast<int32_t>(b.size())); }

void CheckSame(const Buffer& ours, const Buffer& reference, const char* what) {
    if (ours != reference) {
        std::fprintf(stderr, "%s: ours and the reference differ (%zu and %zu bytes)\n", what, ours.size(),
                     reference.size());
        std::abort();
    }
}

Buffer Fixed(ParamReader& r, size_t n) {
    Buffer b(n);
    for (auto& x : b) x = r.Byte();
    return b;
}

// Up to `largest` bytes: empty, from the input, or a long run from a seed.
Buffer Data(ParamReader& r, size_t largest) {
    std::string s;
    switch (r.Byte() & 3) {
        case 0:
            return {};
        case 1:
            s = r.ShortString();
            break;
        case 2:
            s = r.LongString();
            break;
        default: {
            // Up to 2^17 bytes, shifted down by the top four bits: each
            // power of two about as often as the next.
            const uint32_t v = r.U32();
            const size_t n = ((v & 0x1FFFF) >> (v >> 28)) % largest + 1;
            const std::string seed = r.ShortString();
            Buffer b(n);
            for (size_t i = 0; i < n; ++i) {
                const uint8_t fill = seed.empty() ? 0 : static_cast<uint8_t>(seed[i % seed.size()]);
                b[i] = static_cast<uint8_t>(fill ^ (i * 0x9E3779B1u >> 13));
            }
            return b;
        }
    }
    if (s.size() > largest) s.resize(largest);
    return Buffer(s.begin(), s.end());
}

// A copy of `b` with one byte changed, or `b` itself when the input says so.
Buffer MaybeTampered(ParamReader& r, const Buffer& b) {
    Buffer t = b;
    const uint8_t mask = r.Byte();
    if (!t.empty() && mask != 0) t[r.U32() % t.size()] ^= mask;
    return t;
}

void CompareAead(ParamReader& r) {
    const Buffer key = Fixed(r, 32), nonce = Fixed(r, 12), aad = Data(r, 1 << 16), msg = Data(r, 1 << 17);
    const uint8_t flags = r.Byte();
    const int32_t n = static_cast<int32_t>(msg.size());

    Buffer ours(msg.size() + kAeadTagBytes);
    if (flags & 1) {  // in place
        std::memcpy(ours.data(), P(msg), msg.size());
        AeadSeal(key.data(), nonce.data(), Ref(aad), ours.data(), n, ours.data());
    } else {
        AeadSeal(key.data(), nonce.data(), Ref(aad), msg.empty() ? nullptr : msg.data(), n, ours.data());
    }
    Buffer reference(msg.size() + crypto_aead_chacha20poly1305_ietf_ABYTES);
    unsigned long long sealedLength = 0;
    FUZZ_CHECK(crypto_aead_chacha20poly1305_ietf_encrypt(reference.data(), &sealedLength, P(msg), msg.size(), P(aad),
                                                         aad.size(), nullptr, nonce.data(), key.data()) == 0);
    FUZZ_CHECK(sealedLength == reference.size());
    CheckSame(ours, reference, "ChaCha20-Poly1305 seal");

    // The genuine text opens, in place or not.
    Buffer opened = ours;  // in place: the text opens over its sealed bytes
    Buffer separate(msg.size());
    uint8_t* out = (flags & 2) ? opened.data() : P(separate);
    FUZZ_CHECK(AeadOpen(key.data(), nonce.data(), Ref(aad), Ref(opened), out));
    CheckSame(Buffer(out, out + msg.size()), msg, "ChaCha20-Poly1305 open");

    // A changed text, tag or AAD, or a text cut short, is refused by both;
    // ours hands on zeros. So is whatever the input offers as a sealed text.
    Buffer sealed = MaybeTampered(r, ours);
    Buffer otherAad = aad;
    switch (r.Byte() % 4) {
        case 0:
            otherAad.push_back(r.Byte());
            break;
        case 1:
            sealed.resize(sealed.size() - 1 - r.Byte() % sealed.size());
            break;
        case 2:
            sealed = Data(r, 1 << 12);
            break;
        default:
            break;
    }
    Buffer plain(sealed.size() >= kAeadTagBytes ? sealed.size() - kAeadTagBytes : 0, 0xA5);
    const bool oursOpens = AeadOpen(key.data(), nonce.data(), Ref(otherAad), Ref(sealed), P(plain));
    Buffer referencePlain(plain.size());
    unsigned long long plainLength = 0;
    const bool referenceOpens =
        crypto_aead_chacha20poly1305_ietf_decrypt(P(referencePlain), &plainLength, nullptr, P(sealed), sealed.size(),
                                                  P(otherAad), otherAad.size(), nonce.data(), key.data()) == 0;
    FUZZ_CHECK(oursOpens == referenceOpens);
    if (oursOpens) {
        CheckSame(plain, referencePlain, "ChaCha20-Poly1305 open of a changed text");
    } else {
        CheckSame(plain, Buffer(plain.size(), 0), "ChaCha20-Poly1305 refusal leaves zeros");
    }
}

void CompareChaCha20(ParamReader& r) {
    const Buffer key = Fixed(r, 32), nonce = Fixed(r, 12), msg = Data(r, 1 << 17);
    // Our contract, and the IETF form's: the 32-bit block counter does not wrap.
    const uint64_t blocks = (msg.size() + 63) / 64;
    uint64_t counter = r.U32();
    if (counter + blocks > (uint64_t{1} << 32)) counter = (uint64_t{1} << 32) - blocks;
    Buffer ours = msg;
    ChaCha20Xor(key.data(), nonce.data(), static_cast<uint32_t>(counter), P(ours), static_cast<int32_t>(ours.size()));
    Buffer reference(msg.size());
    FUZZ_CHECK(crypto_stream_chacha20_ietf_xor_ic(P(reference), P(msg), msg.size(), nonce.data(),
                                                  static_cast<uint32_t>(counter), key.data()) == 0);
    CheckSame(ours, reference, "ChaCha20");
}

void ComparePoly1305(ParamReader& r) {
    const Buffer key = Fixed(r, 32), msg = Data(r, 1 << 17);
    Buffer ours(16), reference(16);
    Poly1305(key.data(), Ref(msg), ours.data());
    FUZZ_CHECK(crypto_onetimeauth_poly1305(reference.data(), P(msg), msg.size(), key.data()) == 0);
    CheckSame(ours, reference, "Poly1305");
    // The comparison of tags against libsodium's verification.
    const Buffer offered = MaybeTampered(r, ours);
    FUZZ_CHECK(SameSecretBytes(ours.data(), offered.data(), 16) ==
               (crypto_onetimeauth_poly1305_verify(offered.data(), P(msg), msg.size(), key.data()) == 0));
}

// Two cut points in [0, n], in order.
void Cuts(ParamReader& r, size_t n, size_t* a, size_t* b) {
    *a = r.U32() % (n + 1);
    *b = *a + r.U32() % (n - *a + 1);
}

void CompareHmac(ParamReader& r) {
    const Buffer key = Data(r, 1 << 12), msg = Data(r, 1 << 17);
    Buffer whole(32), pieces(32), reference(32);
    HmacSha256Of(Ref(key), Ref(msg), whole.data());
    size_t a, b;
    Cuts(r, msg.size(), &a, &b);
    HmacSha256 mac;
    HmacStart(&mac, Ref(key));
    HmacAdd(&mac, BytesRef(P(msg), static_cast<int32_t>(a)));
    HmacAdd(&mac, BytesRef(P(msg) + a, static_cast<int32_t>(b - a)));
    HmacAdd(&mac, BytesRef(P(msg) + b, static_cast<int32_t>(msg.size() - b)));
    HmacFinish(&mac, pieces.data());
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, P(key), key.size());
    crypto_auth_hmacsha256_update(&state, P(msg), msg.size());
    crypto_auth_hmacsha256_final(&state, reference.data());
    CheckSame(whole, reference, "HMAC-SHA-256");
    CheckSame(pieces, reference, "HMAC-SHA-256 in pieces");
    // The comparison of a tag, whole or truncated, against libsodium's.
    const Buffer offered = MaybeTampered(r, whole);
    const int32_t length = 1 + r.Byte() % 32;
    FUZZ_CHECK(SameSecretBytes(whole.data(), offered.data(), length) ==
               (sodium_memcmp(whole.data(), offered.data(), static_cast<size_t>(length)) == 0));
}

void CompareSha256(ParamReader& r) {
    const Buffer msg = Data(r, 1 << 17);
    Buffer whole(32), pieces(32), reference(32);
    Sha256(Ref(msg), whole.data());
    size_t a, b;
    Cuts(r, msg.size(), &a, &b);
    Sha256State state;
    vesperin_sha256_init(&state);
    vesperin_sha256_update(&state, P(msg), a);
    vesperin_sha256_update(&state, P(msg) + a, b - a);
    vesperin_sha256_update(&state, P(msg) + b, msg.size() - b);
    vesperin_sha256_final(pieces.data(), &state);
    FUZZ_CHECK(crypto_hash_sha256(reference.data(), P(msg), msg.size()) == 0);
    CheckSame(whole, reference, "SHA-256");
    CheckSame(pieces, reference, "SHA-256 in pieces");
}

void CompareHkdf(ParamReader& r) {
    // OpenSSL wants a key and holds at most 1024 bytes of info.
    Buffer ikm = Data(r, 1 << 12);
    if (ikm.empty()) ikm.push_back(r.Byte());
    const Buffer salt = Data(r, 1 << 12), info = Data(r, 1024);
    const int32_t length = 1 + static_cast<int32_t>(r.U32() % (255 * 32));
    Buffer ours(static_cast<size_t>(length) + 1, 0xA5);
    Hkdf(Ref(ikm), Ref(salt), Ref(info), ours.data(), length);
    FUZZ_CHECK(ours.back() == 0xA5);
    ours.pop_back();

    static EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    FUZZ_CHECK(kdf != nullptr);
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    FUZZ_CHECK(ctx != nullptr);
    OSSL_PARAM params[5];
    OSSL_PARAM* p = params;
    *p++ = OSSL_PARAM_construct_utf8_string("digest", const_cast<char*>("SHA256"), 0);
    *p++ = OSSL_PARAM_construct_octet_string("key", const_cast<uint8_t*>(ikm.data()), ikm.size());
    // No salt at all is the RFC's default: the hash's length of zeros, as an empty salt is to us.
    if (!salt.empty()) *p++ = OSSL_PARAM_construct_octet_string("salt", const_cast<uint8_t*>(salt.data()), salt.size());
    if (!info.empty()) *p++ = OSSL_PARAM_construct_octet_string("info", const_cast<uint8_t*>(info.data()), info.size());
    *p = OSSL_PARAM_construct_end();
    Buffer reference(static_cast<size_t>(length));
    FUZZ_CHECK(EVP_KDF_derive(ctx, reference.data(), reference.size(), params) > 0);
    EVP_KDF_CTX_free(ctx);
    CheckSame(ours, reference, "HKDF-SHA-256");
}

void ComparePbkdf2(ParamReader& r) {
    const Buffer password = Data(r, 1 << 10), salt = Data(r, 1 << 10);
    const uint32_t iterations = 1 + r.Byte() % 32;
    const int32_t length = 1 + r.Byte();
    Buffer ours(static_cast<size_t>(length)), reference(static_cast<size_t>(length));
    Pbkdf2Sha256(Ref(password), Ref(salt), iterations, ours.data(), length);
    FUZZ_CHECK(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(P(password)), static_cast<int>(password.size()),
                                 P(salt), static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                                 length, reference.data()) == 1);
    CheckSame(ours, reference, "PBKDF2-HMAC-SHA-256");
}

void CompareSalsa208(ParamReader& r) {
    Buffer ours = Fixed(r, 64);
    // libsodium's core takes the 16 words as constants (words 0, 5, 10,
    // 15), key (1-4, 11-14) and input (6-9), and gives the core's 16 words.
    uint8_t c[16], k[32], in[16];
    for (int i = 0; i < 4; ++i) {
        std::memcpy(c + 4 * i, ours.data() + 4 * (5 * i), 4);
        std::memcpy(k + 4 * i, ours.data() + 4 * (1 + i), 4);
        std::memcpy(k + 16 + 4 * i, ours.data() + 4 * (11 + i), 4);
        std::memcpy(in + 4 * i, ours.data() + 4 * (6 + i), 4);
    }
    Buffer reference(64);
    FUZZ_CHECK(crypto_core_salsa208(reference.data(), in, k, c) == 0);
    Salsa208(ours.data());
    CheckSame(ours, reference, "Salsa20/8");
}

void CompareScrypt(ParamReader& r) {
    const Buffer password = Data(r, 1 << 10), salt = Data(r, 1 << 10);
    int32_t logN = r.Byte() % 11;  // N up to 2^10, and 1, which both refuse
    const int32_t blockR = 1 + r.Byte() % 8;
    const int32_t p = 1 + r.Byte() % 2;
    // A few milliseconds a run: N * r * p at most 2^11 (age's r = 8 with N up to 2^8).
    while (logN > 1 && (int64_t{1} << logN) * blockR * p > 2048) --logN;
    const int32_t length = 1 + r.Byte();
    Buffer ours(static_cast<size_t>(length)), reference(static_cast<size_t>(length));
    const bool oursDone = blockR == 8 && p == 1
                              ? Scrypt(Ref(password), Ref(salt), logN, ours.data(), length)
                              : ScryptWith(Ref(password), Ref(salt), logN, blockR, p, ours.data(), length);
    const bool referenceDone =
        crypto_pwhash_scryptsalsa208sha256_ll(P(password), password.size(), P(salt), salt.size(), uint64_t{1} << logN,
                                              static_cast<uint32_t>(blockR), static_cast<uint32_t>(p),
                                              reference.data(), reference.size()) == 0;
    FUZZ_CHECK(oursDone == referenceDone);
    if (oursDone) CheckSame(ours, reference, "scrypt");
}

void Check(const uint8_t* data, size_t size) {
    static const bool ready = sodium_init() >= 0;
    FUZZ_CHECK(ready);
    ParamReader r(data, size);
    switch (r.Byte() % kCount) {
        case kAead: return CompareAead(r);
        case kChaCha20: return CompareChaCha20(r);
        case kPoly1305: return ComparePoly1305(r);
        case kHmac: return CompareHmac(r);
        case kSha256: return CompareSha256(r);
        case kHkdf: return CompareHkdf(r);
        case kPbkdf2: return ComparePbkdf2(r);
        case kSalsa208: return CompareSalsa208(r);
        case kScrypt: return CompareScrypt(r);
    }
}

}  // namespace
}  // namespace vesperin::fuzz

VESPERIN_FUZZ_TARGET(vesperin::fuzz::Check)
