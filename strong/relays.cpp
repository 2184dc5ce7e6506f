// The relays' requests, answers and verdict.
#include "strong/relays.h"

#include <cstring>

#include "strong/beacon.h"
#include "strong/encoding.h"

namespace vesperin {

Text BeaconUrl(BytesRef relay, const uint8_t chainHash[kChainHashBytes], uint64_t round) {
    // The relay (at most kMaxRelayBytes), "/", the hash, "/public/", up to 20 digits.
    char tail[1 + 2 * kChainHashBytes + 8 + 20];
    tail[0] = '/';
    HexEncode(chainHash, kChainHashBytes, tail + 1);
    int32_t n = 1 + 2 * kChainHashBytes;
    std::memcpy(tail + n, "/public/", 8);
    n += 8;
    n += WriteDecimal(round, tail + n);
    const BytesRef parts[] = {relay, BytesRef(reinterpret_cast<const uint8_t*>(tail), n)};
    return BytesToText(JoinBytes(parts, 2));
}

uint32_t RelayWaitMs(uint32_t leftMs, int32_t relaysLeft) {
    if (relaysLeft <= 1) return leftMs;
    const uint32_t share = leftMs / static_cast<uint32_t>(relaysLeft);
    const uint32_t wait = share > kRelayLeastWaitMs ? share : kRelayLeastWaitMs;
    return wait < leftMs ? wait : leftMs;
}

RelayAnswer JudgeRelayAnswer(int32_t status, BytesRef body, const ChainInfo& chain, uint64_t round,
                             uint8_t signature[kG1Bytes]) {
    if (status == 404 || status == 425) return RelayAnswer::kNotYet;
    if (status != 200) return RelayAnswer::kNoAnswer;
    const Beacon beacon = ReadBeacon(body);
    if (!IsGoodBeacon(beacon, chain, round)) return RelayAnswer::kBadBeacon;
    std::memcpy(signature, beacon.signature, kG1Bytes);
    return RelayAnswer::kBeacon;
}

RelayVerdict RelayTally::Verdict() const {
    if (Found()) return RelayVerdict::kBeacon;
    if (seen_[static_cast<int>(RelayAnswer::kNotYet)]) return RelayVerdict::kNotYet;
    if (seen_[static_cast<int>(RelayAnswer::kBadBeacon)]) return RelayVerdict::kUnverified;
    return RelayVerdict::kNoAnswer;
}

}  // namespace vesperin
