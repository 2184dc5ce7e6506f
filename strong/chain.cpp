// Chain info and round arithmetic.
#include "strong/chain.h"

#include <cstdint>
#include <cstring>

#include "strong/encoding.h"
#include "strong/json_reader.h"

namespace vesperin {

ChainInfo QuicknetChain() {
    // From drand's published /info of quicknet.
    static const char kHash[] = "52db9ba70e0cc0f6eaf7803dd07447a1f5477735fd3f661792ba94600c84e971";
    static const char kKey[] =
        "83cf0f2896adee7eb8b5f01fcad3912212c437e0073e911fb90022d3e760183c8c4b450b6a0a6c3ac6a5776a2d1064510d1fec758c921cc22b0e17e63aaf4bcb5ed66304de9cf809bd274ca73bab4af5a6e9c76a4bc09e76eae8991ef5ece45a";
    ChainInfo chain{};
    HexDecode(TextBytes(kHash), chain.hash, kChainHashBytes);
    HexDecode(TextBytes(kKey), chain.publicKey, kG2Bytes);
    chain.genesis = 1692803367;
    chain.period = 3;
    return chain;
}

ChainInfoProblem ReadChainInfo(BytesRef json, ChainInfo* chain) {
    JsonObject object;
    ReadJsonObject(json, &object);
    if (!object.valid) return ChainInfoProblem::kNotJson;
    BytesRef text;
    if (!JsonPlainString(FindJsonMember(object, "schemeID"), &text) || !SameBytes(text, TextBytes(kChainScheme))) {
        return ChainInfoProblem::kOtherScheme;
    }
    if (!JsonPlainString(FindJsonMember(object, "public_key"), &text) ||
        !HexDecode(text, chain->publicKey, kG2Bytes) || !IsG2PublicKey(chain->publicKey)) {
        return ChainInfoProblem::kBadPublicKey;
    }
    uint64_t number = 0;
    if (!JsonWholeNumber(FindJsonMember(object, "period"), &number) || number < 1 || number > kMaxPeriod) {
        return ChainInfoProblem::kBadPeriod;
    }
    chain->period = static_cast<int32_t>(number);
    if (!JsonWholeNumber(FindJsonMember(object, "genesis_time"), &number) || number < 1 || number > INT64_MAX) {
        return ChainInfoProblem::kBadGenesis;
    }
    chain->genesis = static_cast<int64_t>(number);
    if (!JsonPlainString(FindJsonMember(object, "hash"), &text) || !HexDecode(text, chain->hash, kChainHashBytes)) {
        return ChainInfoProblem::kBadHash;
    }
    return ChainInfoProblem::kNone;
}

uint64_t RoundAt(const ChainInfo& chain, int64_t moment) {
    if (moment <= chain.genesis) return 1;
    // moment > genesis > 0, so the difference is positive and fits.
    const uint64_t since = static_cast<uint64_t>(moment - chain.genesis);   // [1, INT64_MAX]
    const uint64_t period = static_cast<uint64_t>(chain.period);            // [1, 3600]
    const uint64_t periods = since / period + (since % period != 0 ? 1 : 0);  // ceil, [1, INT64_MAX]
    return periods + 1;
}

bool RoundTime(const ChainInfo& chain, uint64_t round, int64_t* moment) {
    if (round == 0) return false;
    const uint64_t room = static_cast<uint64_t>(INT64_MAX - chain.genesis);  // genesis > 0
    // (round - 1) * period in two halves of 32 bits, so no 64-bit division
    // (a library routine on i386) is needed to see that it fits: period is
    // below 2^12, each half's product below 2^44.
    const uint64_t steps = round - 1;
    const uint64_t period = static_cast<uint32_t>(chain.period);
    const uint64_t high = (steps >> 32) * period;
    const uint64_t low = (steps & 0xFFFFFFFFu) * period;
    if (high >= (uint64_t{1} << 31)) return false;  // the product would reach 2^63
    const uint64_t product = (high << 32) + low;     // below 2^63 + 2^44: no wrap
    if (product > room) return false;
    *moment = chain.genesis + static_cast<int64_t>(product);
    return true;
}

bool SameChain(const ChainInfo& a, const ChainInfo& b) {
    return std::memcmp(a.hash, b.hash, kChainHashBytes) == 0 &&
           std::memcmp(a.publicKey, b.publicKey, kG2Bytes) == 0 && a.genesis == b.genesis && a.period == b.period;
}

}  // namespace vesperin
