// The one place that speaks to blst.
#include "strong/bls.h"

#include <cstring>

#include "blst.h"

namespace vesperin {
namespace {

constexpr int32_t kDstBytes = static_cast<int32_t>(sizeof kSignatureDst - 1);

// The group order r, big-endian.
const uint8_t kGroupOrder[kScalarBytes] = {
    0x73, 0xed, 0xa7, 0x53, 0x29, 0x9d, 0x7d, 0x48, 0x33, 0x39, 0xd8, 0x08, 0x09, 0xa1, 0xd8, 0x05,
    0x53, 0xbd, 0xa4, 0x02, 0xff, 0xfe, 0x5b, 0xfe, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x01,
};

// The Go implementation (and tlock-js after it) writes GT's twelve
// coefficients from the highest down: c1 before c0 of the Fp12, then c2, c1,
// c0 of each Fp6, then c1 before c0 of each Fp2. blst's own
// blst_bendian_from_fp12 uses another order, which no other implementation reads.
void SerialiseGt(const blst_fp12& f, uint8_t out[kGtBytes]) {
    for (int j = 1; j >= 0; --j) {
        for (int i = 2; i >= 0; --i) {
            for (int k = 1; k >= 0; --k) {
                blst_bendian_from_fp(out, &f.fp6[j].fp2[i].fp[k]);
                out += 48;
            }
        }
    }
}

void Pair(const blst_p1_affine& p, const blst_p2_affine& q, uint8_t gt[kGtBytes]) {
    blst_fp12 loop;
    blst_miller_loop(&loop, &q, &p);
    blst_fp12 value;
    blst_final_exp(&value, &loop);
    SerialiseGt(value, gt);
}

blst_scalar ScalarOf(const uint8_t bigEndian[kScalarBytes]) {
    blst_scalar s;
    blst_scalar_from_bendian(&s, bigEndian);
    return s;
}

}  // namespace

bool IsG2PublicKey(const uint8_t key[kG2Bytes]) {
    blst_p2_affine point;
    return blst_p2_uncompress(&point, key) == BLST_SUCCESS && !blst_p2_affine_is_inf(&point) &&
           blst_p2_affine_in_g2(&point);
}

bool VerifySignature(const uint8_t publicKey[kG2Bytes], const uint8_t message[32], const uint8_t signature[kG1Bytes]) {
    blst_p2_affine key;
    blst_p1_affine sig;
    if (blst_p2_uncompress(&key, publicKey) != BLST_SUCCESS || blst_p1_uncompress(&sig, signature) != BLST_SUCCESS) {
        return false;
    }
    // Both points in their groups and neither infinity, as blst's own
    // verification demands of them.
    if (blst_p2_affine_is_inf(&key) || blst_p1_affine_is_inf(&sig) || !blst_p1_affine_in_g1(&sig) ||
        !blst_p2_affine_in_g2(&key)) {
        return false;
    }
    blst_p1 hashed;
    blst_hash_to_g1(&hashed, message, 32, reinterpret_cast<const byte*>(kSignatureDst), kDstBytes, nullptr, 0);
    blst_p1_affine point;
    blst_p1_to_affine(&point, &hashed);
    // e(signature, G2) = e(H(message), key), as two Miller loops and one
    // final exponentiation of their quotient: the pairings the timelock
    // computes anyway, without blst's aggregation machinery.
    blst_fp12 left;
    blst_fp12 right;
    blst_miller_loop(&left, blst_p2_affine_generator(), &sig);
    blst_miller_loop(&right, &key, &point);
    return blst_fp12_finalverify(&left, &right);
}

bool IsBelowGroupOrder(const uint8_t scalar[kScalarBytes]) {
    for (int32_t i = 0; i < kScalarBytes; ++i) {
        if (scalar[i] != kGroupOrder[i]) return scalar[i] < kGroupOrder[i];
    }
    return false;  // equal to the order
}

void G2GeneratorTimes(const uint8_t scalar[kScalarBytes], uint8_t out[kG2Bytes]) {
    const blst_scalar s = ScalarOf(scalar);
    blst_p2 point;
    blst_sk_to_pk_in_g2(&point, &s);
    blst_p2_compress(out, &point);
}

bool IsG2GeneratorTimes(const uint8_t scalar[kScalarBytes], const uint8_t point[kG2Bytes]) {
    // Plain double-and-add from the top bit, on blst's point additions.
    blst_p2 times;
    std::memset(&times, 0, sizeof times);  // infinity
    for (int32_t bit = 0; bit < 8 * kScalarBytes; ++bit) {
        blst_p2_double(&times, &times);
        if ((scalar[bit / 8] >> (7 - bit % 8)) & 1) {
            blst_p2_add_or_double_affine(&times, &times, blst_p2_affine_generator());
        }
    }
    uint8_t compressed[kG2Bytes];
    blst_p2_compress(compressed, &times);
    return std::memcmp(compressed, point, kG2Bytes) == 0;
}

bool PairIdentity(const uint8_t identity[32], const uint8_t scalar[kScalarBytes], const uint8_t publicKey[kG2Bytes],
                  uint8_t gt[kGtBytes]) {
    blst_p2_affine key;
    if (blst_p2_uncompress(&key, publicKey) != BLST_SUCCESS) return false;
    blst_p1 hashed;
    blst_hash_to_g1(&hashed, identity, 32, reinterpret_cast<const byte*>(kSignatureDst), kDstBytes, nullptr, 0);
    // e(H, key)^s = e(s * H, key): one scalar multiplication on G1 instead
    // of an exponentiation in GT, and the same value.
    const blst_scalar s = ScalarOf(scalar);
    blst_p1 multiplied;
    blst_p1_mult(&multiplied, &hashed, s.b, 255);
    blst_p1_affine point;
    blst_p1_to_affine(&point, &multiplied);
    Pair(point, key, gt);
    return true;
}

bool PairPoints(const uint8_t g1[kG1Bytes], const uint8_t g2[kG2Bytes], uint8_t gt[kGtBytes]) {
    blst_p1_affine p;
    blst_p2_affine q;
    if (blst_p1_uncompress(&p, g1) != BLST_SUCCESS || blst_p2_uncompress(&q, g2) != BLST_SUCCESS) return false;
    Pair(p, q, gt);
    return true;
}

}  // namespace vesperin
