// A drand chain as the strong seal uses it: its hash, public key (G2),
// genesis time and period, and the round arithmetic on them. Only the
// scheme bls-unchained-g1-rfc9380 (quicknet's) is known.
#pragma once
#include <cstdint>

#include "runtime/text.h"
#include "strong/bls.h"
#include "strong/tlock.h"

namespace vesperin {

inline constexpr char kChainScheme[] = "bls-unchained-g1-rfc9380";
inline constexpr int32_t kMaxPeriod = 3600;

struct ChainInfo {
    uint8_t hash[kChainHashBytes];
    uint8_t publicKey[kG2Bytes];
    int64_t genesis;  // seconds since 1970 UTC, > 0
    int32_t period;   // seconds, 1..kMaxPeriod
};

// drand's quicknet, built in.
ChainInfo QuicknetChain();

enum class ChainInfoProblem {
    kNone,
    kNotJson,       // not one JSON object
    kOtherScheme,   // schemeID missing or another scheme
    kBadPublicKey,  // public_key missing, not 192 hex digits, or not a point of G2
    kBadPeriod,     // period missing or outside 1..3600
    kBadGenesis,    // genesis_time missing, not a whole number or not after 1970
    kBadHash,       // hash missing or not 64 lower-case hex digits
};

// Reads a relay's /info answer.
ChainInfoProblem ReadChainInfo(BytesRef json, ChainInfo* chain);

// The first round whose time is at or after `moment` (seconds since 1970
// UTC): never a second early. Round 1 for any moment up to genesis.
uint64_t RoundAt(const ChainInfo& chain, int64_t moment);

// The time of a round, genesis + (round - 1) * period; false for round 0
// and for a time beyond int64.
bool RoundTime(const ChainInfo& chain, uint64_t round, int64_t* moment);

bool SameChain(const ChainInfo& a, const ChainInfo& b);

}  // namespace vesperin
