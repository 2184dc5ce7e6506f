// A drand chain of the tests' own key: it signs rounds as drand's quicknet
// does (keys on G2, signatures on G1), so a letter locked to it opens with a
// signature the tests make, and its hash follows drand's rule from its
// values, as every reader demands.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "blst.h"
#include "strong/chain.h"
#include "strong/tlock.h"

namespace vesperin {

struct TestChain {
    blst_scalar secret;
    ChainInfo chain{};

    // Another seed, another key and another chain.
    explicit TestChain(uint8_t seed, const char* beaconId = "unit-test") {
        uint8_t ikm[32];
        std::memset(ikm, seed, sizeof ikm);
        blst_keygen(&secret, ikm, sizeof ikm, nullptr, 0);
        blst_p2 key;
        blst_sk_to_pk_in_g2(&key, &secret);
        blst_p2_compress(chain.publicKey, &key);
        chain.genesis = 1700000000;
        chain.period = 3;
        std::memset(chain.groupHash, seed, sizeof chain.groupHash);
        const size_t idLength = std::strlen(beaconId);
        std::memcpy(chain.beaconId, beaconId, idLength);
        chain.beaconIdLength = static_cast<int32_t>(idLength);
        ChainHashOf(chain, chain.hash);
    }

    std::vector<uint8_t> Sign(uint64_t round) const {
        uint8_t identity[32];
        RoundIdentity(round, identity);
        blst_p1 hashed, signature;
        blst_hash_to_g1(&hashed, identity, 32, reinterpret_cast<const byte*>(kSignatureDst),
                        sizeof kSignatureDst - 1, nullptr, 0);
        blst_sign_pk_in_g2(&signature, &hashed, &secret);
        std::vector<uint8_t> out(48);
        blst_p1_compress(out.data(), &signature);
        return out;
    }
};

}  // namespace vesperin
