// ChaCha20-Poly1305 (RFC 8439) through OpenSSL's libcrypto, for the native
// command line and its benchmarks alone: its vectorised code seals and opens
// a letter of hundreds of megabytes many times faster than
// strong/chacha20poly1305.cpp's small loops, which the viewers, the page and
// vesperin.exe keep (their size counts, and OpenSSL is no part of them).
// libcurl brings libcrypto into the native command line anyway. The same
// contract as strong/chacha20poly1305.h, and held to the same vectors.
#include <cstring>

#include "openssl/evp.h"
#include "strong/chacha20poly1305.h"
#include "strong/secrets.h"

namespace vesperin {
namespace {

// One message through a cipher context from `in` to `out` (the same bytes,
// or apart); false when the library fails (it has no reason to) or,
// opening, when the tag does not match.
bool Run(bool sealing, const uint8_t* key, const uint8_t* nonce, BytesRef aad, const uint8_t* in, uint8_t* out,
         int32_t length, uint8_t tag[kAeadTagBytes]) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (context == nullptr) return false;
    int n = 0;
    const bool ok =
        EVP_CipherInit_ex(context, EVP_chacha20_poly1305(), nullptr, key, nonce, sealing ? 1 : 0) == 1 &&
        (aad.n == 0 || EVP_CipherUpdate(context, nullptr, &n, aad.p, aad.n) == 1) &&
        (length == 0 || EVP_CipherUpdate(context, out, &n, in, length) == 1) &&
        (sealing || EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_SET_TAG, kAeadTagBytes, tag) == 1) &&
        EVP_CipherFinal_ex(context, out + length, &n) == 1 &&
        (!sealing || EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_GET_TAG, kAeadTagBytes, tag) == 1);
    EVP_CIPHER_CTX_free(context);
    return ok;
}

// Where the text is read from: `in` itself when `out` is `in` or lies
// apart from it; else (`out` partly over it, as sealing in place has it)
// the text is moved to `out` first, since the library works on the same
// bytes or on bytes apart, never on bytes partly over each other.
const uint8_t* Source(const uint8_t* in, uint8_t* out, int32_t length) {
    if (length <= 0 || out == in || out + length <= in || in + length <= out) return in;
    std::memmove(out, in, static_cast<size_t>(length));
    return out;
}

}  // namespace

void AeadSeal(const uint8_t key[kAeadKeyBytes], const uint8_t nonce[kAeadNonceBytes], BytesRef aad,
              const uint8_t* plain, int32_t length, uint8_t* out) {
    uint8_t tag[kAeadTagBytes];
    if (!Run(true, key, nonce, aad, Source(plain, out, length), out, length, tag)) {
        // Never a text that looks sealed: the text wiped and a tag nothing opens.
        if (length > 0) WipeBytes(out, length);
        std::memset(tag, 0, sizeof tag);
    }
    std::memcpy(out + length, tag, kAeadTagBytes);
}

bool AeadOpen(const uint8_t key[kAeadKeyBytes], const uint8_t nonce[kAeadNonceBytes], BytesRef aad,
              BytesRef sealed, uint8_t* out) {
    if (sealed.n < kAeadTagBytes) return false;
    const int32_t length = sealed.n - kAeadTagBytes;
    uint8_t tag[kAeadTagBytes];  // kept apart: `out` may be the sealed bytes
    std::memcpy(tag, sealed.p + length, kAeadTagBytes);
    // The library decrypts as it goes and checks the tag at the end: a text
    // that does not authenticate is wiped, so none of it is handed on.
    if (!Run(false, key, nonce, aad, Source(sealed.p, out, length), out, length, tag)) {
        if (length > 0) WipeBytes(out, length);
        return false;
    }
    return true;
}

}  // namespace vesperin
