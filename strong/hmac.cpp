// HMAC and HKDF: the key schedule of the age format and of scrypt's PBKDF2.
#include "strong/hmac.h"

#include <cstring>

#include "strong/secrets.h"

namespace vesperin {
namespace {

constexpr int32_t kBlockBytes = 64;

}  // namespace

void HmacStart(HmacSha256* mac, BytesRef key) {
    uint8_t block[kBlockBytes] = {};
    if (key.n > kBlockBytes) {
        Sha256(key, block);
    } else if (key.n > 0) {
        std::memcpy(block, key.p, static_cast<size_t>(key.n));
    }
    uint8_t pad[kBlockBytes];
    for (int32_t i = 0; i < kBlockBytes; ++i) pad[i] = static_cast<uint8_t>(block[i] ^ 0x36);
    vesperin_sha256_init(&mac->inner);
    vesperin_sha256_update(&mac->inner, pad, kBlockBytes);
    for (int32_t i = 0; i < kBlockBytes; ++i) pad[i] = static_cast<uint8_t>(block[i] ^ 0x5c);
    vesperin_sha256_init(&mac->outer);
    vesperin_sha256_update(&mac->outer, pad, kBlockBytes);
    WipeBytes(block, kBlockBytes);
    WipeBytes(pad, kBlockBytes);
}

void HmacAdd(HmacSha256* mac, BytesRef bytes) {
    if (bytes.n > 0) vesperin_sha256_update(&mac->inner, bytes.p, static_cast<size_t>(bytes.n));
}

void HmacFinish(HmacSha256* mac, uint8_t tag[kSha256Bytes]) {
    uint8_t innerDigest[kSha256Bytes];
    vesperin_sha256_final(innerDigest, &mac->inner);
    vesperin_sha256_update(&mac->outer, innerDigest, kSha256Bytes);
    vesperin_sha256_final(tag, &mac->outer);
}

void HmacSha256Of(BytesRef key, BytesRef message, uint8_t tag[kSha256Bytes]) {
    HmacSha256 mac;
    HmacStart(&mac, key);
    HmacAdd(&mac, message);
    HmacFinish(&mac, tag);
}

void Hkdf(BytesRef secret, BytesRef salt, BytesRef info, uint8_t* out, int32_t length) {
    uint8_t prk[kSha256Bytes];
    HmacSha256Of(salt, secret, prk);  // HMAC pads an empty key with zeros: the RFC's default salt
    uint8_t block[kSha256Bytes];
    int32_t done = 0;  // [0, length]
    for (uint8_t counter = 1; done < length; ++counter) {
        HmacSha256 mac;
        HmacStart(&mac, BytesRef(prk, kSha256Bytes));
        if (counter > 1) HmacAdd(&mac, BytesRef(block, kSha256Bytes));
        HmacAdd(&mac, info);
        HmacAdd(&mac, BytesRef(&counter, 1));
        HmacFinish(&mac, block);
        const int32_t take = length - done < kSha256Bytes ? length - done : kSha256Bytes;
        std::memcpy(out + done, block, static_cast<size_t>(take));
        done += take;
    }
    WipeBytes(prk, kSha256Bytes);
    WipeBytes(block, kSha256Bytes);
}

}  // namespace vesperin
