// Chains and relays as the user gives them.
#include "cli/drand.h"

#include <cstring>

// The core reads the members it needs; nlohmann/json reads the two that
// only the hash check needs, one of them nested (metadata.beaconID).
#include <nlohmann/json.hpp>

#include "cli/sha256.h"
#include "strong/encoding.h"
#include "strong/relays.h"
#include "strong/strong_file.h"

namespace vesperin::cli {
namespace {

BytesRef Bytes(const std::string& s) {
    return BytesRef(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
}

std::string ProblemText(ChainInfoProblem problem) {
    switch (problem) {
        case ChainInfoProblem::kNotJson: return "is not one JSON object";
        case ChainInfoProblem::kOtherScheme:
            return std::string("is not of the scheme ") + kChainScheme + " (the only one the strong seal knows)";
        case ChainInfoProblem::kBadPublicKey: return "has no public_key of 192 hex digits that is a point of G2";
        case ChainInfoProblem::kBadPeriod: return "has no period of 1 to 3600 seconds";
        case ChainInfoProblem::kBadGenesis: return "has no genesis_time of whole seconds after 1970";
        case ChainInfoProblem::kBadHash: return "has no hash of 64 lower-case hex digits";
        case ChainInfoProblem::kNone: break;
    }
    return "is not a chain info";
}

// drand's chain hash: SHA-256 of the period (uint32) and the genesis
// (int64), both big-endian, the public key, the group hash and the beacon
// id unless it is "default".
std::string HashOfValues(const ChainInfo& chain, const std::string& groupHash, const std::string& beaconId) {
    std::string data(12, '\0');
    const uint32_t period = static_cast<uint32_t>(chain.period);
    const uint64_t genesis = static_cast<uint64_t>(chain.genesis);
    for (int i = 0; i < 4; ++i) data[i] = static_cast<char>(period >> (24 - 8 * i));
    for (int i = 0; i < 8; ++i) data[4 + i] = static_cast<char>(genesis >> (56 - 8 * i));
    data.append(reinterpret_cast<const char*>(chain.publicKey), kG2Bytes);
    data += groupHash;
    if (!beaconId.empty() && beaconId != "default") data += beaconId;
    return Sha256Hex(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

}  // namespace

const std::vector<std::string>& DefaultRelays() {
    static const std::vector<std::string> relays(kDefaultRelays, kDefaultRelays + kDefaultRelayCount);
    return relays;
}

bool ReadChainInfoText(const std::string& json, ChainInfo* chain, std::string* error) {
    ChainInfo read{};
    const ChainInfoProblem problem = ReadChainInfo(Bytes(json), &read);
    if (problem != ChainInfoProblem::kNone) {
        *error = ProblemText(problem);
        return false;
    }
    const nlohmann::json info = nlohmann::json::parse(json, nullptr, false);
    const auto group = info.find("groupHash");
    uint8_t groupHash[32];
    if (group == info.end() || !group->is_string() || !HexDecode(Bytes(group->get<std::string>()), groupHash, 32)) {
        *error = "has no groupHash of 64 lower-case hex digits, so its hash cannot be checked";
        return false;
    }
    std::string beaconId;
    const auto metadata = info.find("metadata");
    if (metadata != info.end() && metadata->is_object()) {
        const auto id = metadata->find("beaconID");
        if (id != metadata->end() && id->is_string()) beaconId = id->get<std::string>();
    }
    const std::string expected =
        HashOfValues(read, std::string(reinterpret_cast<const char*>(groupHash), 32), beaconId);
    if (expected != ChainHashHex(read)) {
        *error = "has a hash (" + ChainHashHex(read) + ") that does not follow from its values (" + expected +
                 "): relays would not know the chain by it";
        return false;
    }
    *chain = read;
    return true;
}

std::string ChainHashHex(const uint8_t hash[kChainHashBytes]) {
    char hex[2 * kChainHashBytes];
    HexEncode(hash, kChainHashBytes, hex);
    return std::string(hex, sizeof hex);
}

std::string ChainHashHex(const ChainInfo& chain) { return ChainHashHex(chain.hash); }

std::string ChainName(const ChainInfo& chain) {
    if (SameChain(chain, QuicknetChain())) return "drand quicknet";
    return "chain " + ChainHashHex(chain).substr(0, 8) + "\xE2\x80\xA6";  // …
}

bool NormaliseRelay(const std::string& given, std::string* relay, std::string* error) {
    std::string url = given;
    while (!url.empty() && url.back() == '/' && url.find("://") + 3 < url.size()) url.pop_back();
    if (!IsRelayUrl(Bytes(url))) {
        *error = "bad relay \"" + given + "\": give http:// or https://, a host, an optional port and path "
                 "(printable ASCII without blanks, no query, fragment or user part, at most 200 bytes)";
        return false;
    }
    *relay = url;
    return true;
}

std::vector<std::string> RelayOrder(const std::vector<std::string>& first, const std::vector<std::string>& then) {
    std::vector<std::string> order;
    for (const auto* list : {&first, &then}) {
        for (const std::string& relay : *list) {
            bool named = false;
            for (const std::string& earlier : order) named = named || earlier == relay;
            if (!named) order.push_back(relay);
        }
    }
    return order;
}

}  // namespace vesperin::cli
