// drand's JSON answers on any bytes: a beacon and a chain's /info.
// Properties: what reads has its fields in range; a beacon that reads says
// the same when its members are written again in another order with
// blanks around them; a beacon is never good for a round it does not name;
// and a chain that reads has a key that is a point of G2.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "strong/beacon.h"
#include "strong/chain.h"
#include "strong/encoding.h"

namespace vesperin::fuzz {
namespace {

void CheckInput(const uint8_t* data, size_t size) {
    if (size > 65536) return;
    const BytesRef json(size > 0 ? data : nullptr, static_cast<int32_t>(size));
    const Beacon beacon = ReadBeacon(json);
    if (beacon.read) {
        FUZZ_CHECK(beacon.round >= 1);
        char hex[97] = {};
        HexEncode(beacon.signature, 48, hex);
        char again[200];
        std::snprintf(again, sizeof again, " {\"signature\" :\"%s\",\n\"round\": %llu }", hex,
                      static_cast<unsigned long long>(beacon.round));
        const Beacon reread = ReadBeacon(TextBytes(again));
        FUZZ_CHECK(reread.read && reread.round == beacon.round);
        FUZZ_CHECK(SameBytes(BytesRef(reread.signature, 48), BytesRef(beacon.signature, 48)));
        FUZZ_CHECK(!IsGoodBeacon(beacon, QuicknetChain(), beacon.round + 1));
    }
    ChainInfo chain{};
    if (ReadChainInfo(json, &chain) == ChainInfoProblem::kNone) {
        FUZZ_CHECK(chain.genesis >= 1 && chain.period >= 1 && chain.period <= kMaxPeriod);
        FUZZ_CHECK(IsG2PublicKey(chain.publicKey));
        FUZZ_CHECK(RoundAt(chain, chain.genesis) == 1);
    }
}

}  // namespace
}  // namespace vesperin::fuzz

VESPERIN_FUZZ_TARGET(vesperin::fuzz::CheckInput)
