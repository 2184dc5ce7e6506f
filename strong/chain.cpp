// Chain info, its proof, and round arithmetic.
#include "strong/chain.h"

#include <cstdint>
#include <cstring>

#include "strong/encoding.h"
#include "strong/json_reader.h"
#include "strong/sha256_blst.h"

namespace vesperin {
namespace {

constexpr char kDefaultBeaconId[] = "default";

void SetBeaconId(ChainInfo* chain, BytesRef id) {
    chain->beaconIdLength = id.n;
    std::memcpy(chain->beaconId, id.p, static_cast<size_t>(id.n));
}

// metadata.beaconID, or "default" when the info names none (drand hashes
// both alike).
bool ReadBeaconId(const JsonObject& object, ChainInfo* chain) {
    const JsonMember* metadata = FindJsonMember(object, "metadata");
    BytesRef id = TextBytes(kDefaultBeaconId);
    if (metadata != nullptr) {
        if (metadata->kind != JsonKind::kObject) return false;
        JsonObject inner;
        ReadJsonObject(metadata->value, &inner);
        if (!inner.valid) return false;
        const JsonMember* member = FindJsonMember(inner, "beaconID");
        if (member != nullptr && !JsonPlainString(member, &id)) return false;
        if (member != nullptr && id.n == 0) id = TextBytes(kDefaultBeaconId);
    }
    if (!IsBeaconId(id)) return false;
    SetBeaconId(chain, id);
    return true;
}

}  // namespace

ChainInfo QuicknetChain() {
    // From drand's published /info of quicknet.
    static const char kHash[] = "52db9ba70e0cc0f6eaf7803dd07447a1f5477735fd3f661792ba94600c84e971";
    static const char kKey[] =
        "83cf0f2896adee7eb8b5f01fcad3912212c437e0073e911fb90022d3e760183c8c4b450b6a0a6c3ac6a5776a2d1064510d1fec758c921cc22b0e17e63aaf4bcb5ed66304de9cf809bd274ca73bab4af5a6e9c76a4bc09e76eae8991ef5ece45a";
    static const char kGroupHash[] = "f477d5c89f21a17c863a7f937c6a6d15859414d2be09cd448d4279af331c5d3e";
    ChainInfo chain{};
    HexDecode(TextBytes(kHash), chain.hash, kChainHashBytes);
    HexDecode(TextBytes(kKey), chain.publicKey, kG2Bytes);
    HexDecode(TextBytes(kGroupHash), chain.groupHash, kGroupHashBytes);
    chain.genesis = 1692803367;
    chain.period = 3;
    SetBeaconId(&chain, TextBytes("quicknet"));
    return chain;
}

bool IsQuicknet(const ChainInfo& chain) { return SameChain(chain, QuicknetChain()); }

bool IsBeaconId(BytesRef id) {
    if (id.n < 1 || id.n > kMaxBeaconIdBytes) return false;
    for (int32_t i = 0; i < id.n; ++i) {
        if (id.p[i] < 0x21 || id.p[i] > 0x7e) return false;
    }
    return true;
}

BytesRef BeaconIdOf(const ChainInfo& chain) {
    return BytesRef(reinterpret_cast<const uint8_t*>(chain.beaconId), chain.beaconIdLength);
}

void ChainHashOf(const ChainInfo& chain, uint8_t hash[kChainHashBytes]) {
    uint8_t head[12];
    const uint32_t period = static_cast<uint32_t>(chain.period);
    const uint64_t genesis = static_cast<uint64_t>(chain.genesis);
    for (int i = 0; i < 4; ++i) head[i] = static_cast<uint8_t>(period >> (24 - 8 * i));
    for (int i = 0; i < 8; ++i) head[4 + i] = static_cast<uint8_t>(genesis >> (56 - 8 * i));
    Sha256State state;
    vesperin_sha256_init(&state);
    vesperin_sha256_update(&state, head, sizeof head);
    vesperin_sha256_update(&state, chain.publicKey, kG2Bytes);
    vesperin_sha256_update(&state, chain.groupHash, kGroupHashBytes);
    const BytesRef id = BeaconIdOf(chain);
    if (!SameBytes(id, TextBytes(kDefaultBeaconId))) vesperin_sha256_update(&state, id.p, static_cast<size_t>(id.n));
    vesperin_sha256_final(hash, &state);
}

bool IsProvenChain(const ChainInfo& chain) {
    if (chain.genesis < 1 || chain.genesis > kLatestRoundTime || chain.period < 1 || chain.period > kMaxPeriod ||
        chain.beaconIdLength < 1 || chain.beaconIdLength > kMaxBeaconIdBytes || !IsBeaconId(BeaconIdOf(chain))) {
        return false;
    }
    uint8_t hash[kChainHashBytes];
    ChainHashOf(chain, hash);
    return std::memcmp(hash, chain.hash, kChainHashBytes) == 0;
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
    if (!JsonWholeNumber(FindJsonMember(object, "genesis_time"), &number) || number < 1 ||
        number > static_cast<uint64_t>(kLatestRoundTime)) {
        return ChainInfoProblem::kBadGenesis;
    }
    chain->genesis = static_cast<int64_t>(number);
    if (!JsonPlainString(FindJsonMember(object, "hash"), &text) || !HexDecode(text, chain->hash, kChainHashBytes)) {
        return ChainInfoProblem::kBadHash;
    }
    if (!JsonPlainString(FindJsonMember(object, "groupHash"), &text) ||
        !HexDecode(text, chain->groupHash, kGroupHashBytes)) {
        return ChainInfoProblem::kBadGroupHash;
    }
    if (!ReadBeaconId(object, chain)) return ChainInfoProblem::kBadBeaconId;
    // The key is a point of G2 (checked above): what is left is the hash.
    return IsProvenChain(*chain) ? ChainInfoProblem::kNone : ChainInfoProblem::kHashNotOfValues;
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
    if (round == 0 || chain.genesis < 1 || chain.genesis > kLatestRoundTime) return false;
    const uint64_t room = static_cast<uint64_t>(kLatestRoundTime - chain.genesis);  // [0, kLatestRoundTime)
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
           std::memcmp(a.publicKey, b.publicKey, kG2Bytes) == 0 && a.genesis == b.genesis && a.period == b.period &&
           std::memcmp(a.groupHash, b.groupHash, kGroupHashBytes) == 0 && SameBytes(BeaconIdOf(a), BeaconIdOf(b));
}

}  // namespace vesperin
