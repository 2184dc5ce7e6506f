// BLS12-381 through blst, in the shapes the strong seal needs and nothing
// more: drand quicknet's signatures on G1 (48 bytes compressed) under a
// public key on G2 (96 bytes compressed), and the pairing values of the
// timelock scheme serialised as the Go and JavaScript implementations hash them.
#pragma once
#include <cstdint>

namespace vesperin {

inline constexpr int32_t kG1Bytes = 48;
inline constexpr int32_t kG2Bytes = 96;
inline constexpr int32_t kGtBytes = 576;
inline constexpr int32_t kScalarBytes = 32;

// drand's hash-to-curve domain for signatures on G1 (RFC 9380 suite).
inline constexpr char kSignatureDst[] = "BLS_SIG_BLS12381G1_XMD:SHA-256_SSWU_RO_NUL_";

// True when the bytes are a compressed point of G2 other than infinity.
bool IsG2PublicKey(const uint8_t key[kG2Bytes]);

// True when `signature` (a compressed G1 point in the group) signs the
// 32-byte `message` under `publicKey`, hashed with kSignatureDst.
bool VerifySignature(const uint8_t publicKey[kG2Bytes], const uint8_t message[32], const uint8_t signature[kG1Bytes]);

// True when the 32 big-endian bytes are a number below the group order.
bool IsBelowGroupOrder(const uint8_t scalar[kScalarBytes]);

// scalar times the generator of G2, compressed, in constant time: the
// sealing's secret scalar.
void G2GeneratorTimes(const uint8_t scalar[kScalarBytes], uint8_t out[kG2Bytes]);

// True when `point` (compressed) is scalar times the generator of G2. Not
// in constant time: it checks a decryption, whose scalar anyone holding the
// round's signature can compute, and so takes far fewer bytes of code than
// blst's constant-time multiplication.
bool IsG2GeneratorTimes(const uint8_t scalar[kScalarBytes], const uint8_t point[kG2Bytes]);

// e(H(identity), publicKey)^scalar, with H hashing to G1 under
// kSignatureDst: what encryption to an identity hashes. False when the key
// does not decode.
bool PairIdentity(const uint8_t identity[32], const uint8_t scalar[kScalarBytes], const uint8_t publicKey[kG2Bytes],
                  uint8_t gt[kGtBytes]);

// e(g1, g2) for two compressed points: what decryption hashes. False when a
// point does not decode.
bool PairPoints(const uint8_t g1[kG1Bytes], const uint8_t g2[kG2Bytes], uint8_t gt[kGtBytes]);

}  // namespace vesperin
