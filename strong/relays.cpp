// The relays' requests, answers, turns and verdict.
#include "strong/relays.h"

#include <cstring>

#include "strong/beacon.h"
#include "strong/encoding.h"

namespace vesperin {
namespace {

// "/{hash}/public/" and up to 20 digits after it.
constexpr int32_t kPublicPathBytes = 1 + 2 * kChainHashBytes + 8;
using PublicPath = char[kPublicPathBytes + 20];

// Writes "/{hash}/public/" into `path`.
void WritePublicPath(const uint8_t chainHash[kChainHashBytes], char* path) {
    path[0] = '/';
    HexEncode(chainHash, kChainHashBytes, path + 1);
    std::memcpy(path + 1 + 2 * kChainHashBytes, "/public/", 8);
}

Text RelayAndPath(BytesRef relay, const char* path, int32_t length) {
    const BytesRef parts[] = {relay, BytesRef(reinterpret_cast<const uint8_t*>(path), length)};
    return BytesToText(JoinBytes(parts, 2));
}

bool SaysNotYet(int32_t status) { return status == 404 || status == 425; }

}  // namespace

Text BeaconUrl(BytesRef relay, const uint8_t chainHash[kChainHashBytes], uint64_t round) {
    PublicPath path;
    WritePublicPath(chainHash, path);
    return RelayAndPath(relay, path, kPublicPathBytes + WriteDecimal(round, path + kPublicPathBytes));
}

Text LatestBeaconUrl(BytesRef relay, const uint8_t chainHash[kChainHashBytes]) {
    PublicPath path;
    WritePublicPath(chainHash, path);
    std::memcpy(path + kPublicPathBytes, "latest", 6);
    return RelayAndPath(relay, path, kPublicPathBytes + 6);
}

RelayAnswer JudgeRelayAnswer(int32_t status, BytesRef body, const ChainInfo& chain, uint64_t round,
                             uint8_t signature[kG1Bytes]) {
    if (SaysNotYet(status)) return RelayAnswer::kNotYet;
    if (status != 200) return RelayAnswer::kNoAnswer;
    const Beacon beacon = ReadBeacon(body);
    if (!IsGoodBeacon(beacon, chain, round)) return RelayAnswer::kBadBeacon;
    std::memcpy(signature, beacon.signature, kG1Bytes);
    return RelayAnswer::kBeacon;
}

RelayAnswer JudgeLatestAnswer(int32_t status, BytesRef body, const ChainInfo& chain, uint64_t* round) {
    // A relay always has a newest round of a chain it serves.
    if (SaysNotYet(status)) return RelayAnswer::kNoChain;
    if (status != 200) return RelayAnswer::kNoAnswer;
    const Beacon beacon = ReadBeacon(body);
    if (!IsGoodBeacon(beacon, chain, beacon.round)) return RelayAnswer::kBadBeacon;
    *round = beacon.round;
    return RelayAnswer::kBeacon;
}

namespace {
constexpr int kAnswerKinds = static_cast<int>(RelayAnswer::kNoChain) + 1;
}  // namespace

RelayTally::RelayTally(uint32_t seen) {
    for (int i = 0; i < kAnswerKinds; ++i) seen_[i] = (seen >> i & 1) != 0;
}

uint32_t RelayTally::Seen() const {
    uint32_t seen = 0;
    for (int i = 0; i < kAnswerKinds; ++i) seen |= static_cast<uint32_t>(seen_[i]) << i;
    return seen;
}

RelayVerdict RelayTally::Verdict() const {
    if (Found()) return RelayVerdict::kBeacon;
    if (seen_[static_cast<int>(RelayAnswer::kNotYet)]) return RelayVerdict::kNotYet;
    if (seen_[static_cast<int>(RelayAnswer::kBadBeacon)]) return RelayVerdict::kUnverified;
    return RelayVerdict::kNoAnswer;
}

uint32_t RelayTurnMs(const RelayTally& tally, int32_t asked, int32_t relayCount, uint32_t elapsedMs) {
    if (tally.Found() || asked >= relayCount || elapsedMs >= kRelaysWaitMs) return 0;
    // The last relay's share is all that is left.
    const uint32_t left = kRelaysWaitMs - elapsedMs;
    const uint32_t share = left / static_cast<uint32_t>(relayCount - asked);
    const uint32_t turn = share > kRelayLeastWaitMs ? share : kRelayLeastWaitMs;
    return turn < left ? turn : left;
}

}  // namespace vesperin
