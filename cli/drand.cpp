// Chains and relays as the user gives them.
#include "cli/drand.h"

#include <cstring>
#include <utility>

#include "cli/bytes.h"
#include "strong/encoding.h"
#include "strong/relays.h"
#include "strong/strong_file.h"

namespace vesperin::cli {
namespace {

std::string ProblemText(ChainInfoProblem problem) {
    switch (problem) {
        case ChainInfoProblem::kNotJson: return "is not one JSON object";
        case ChainInfoProblem::kOtherScheme:
            return std::string("is not of the scheme ") + kChainScheme + " (the only one the strong seal knows)";
        case ChainInfoProblem::kBadPublicKey: return "has no public_key of 192 hex digits that is a point of G2";
        case ChainInfoProblem::kBadPeriod: return "has no period of 1 to " + std::to_string(kMaxPeriod) + " seconds";
        case ChainInfoProblem::kBadGenesis: return "has no genesis_time of whole seconds between 1970 and 9999";
        case ChainInfoProblem::kBadHash: return "has no hash of 64 lower-case hex digits";
        case ChainInfoProblem::kBadGroupHash:
            return "has no groupHash of 64 lower-case hex digits, so its hash cannot be checked";
        case ChainInfoProblem::kBadBeaconId:
            return "has a metadata.beaconID that is not 1 to " + std::to_string(kMaxBeaconIdBytes) +
                   " printable ASCII characters without blanks";
        case ChainInfoProblem::kHashNotOfValues:
            return "has a hash that does not follow from its values (period, genesis, public key, group hash and "
                   "beacon id): relays would not know the chain by it";
        case ChainInfoProblem::kNone: break;
    }
    return "is not a chain info";
}

// A relay URL as given, with trailing slashes left out.
bool NormaliseRelay(const std::string& given, std::string* relay, std::string* error) {
    std::string url = given;
    while (!url.empty() && url.back() == '/' && url.find("://") + 3 < url.size()) url.pop_back();
    if (!IsRelayUrl(Bytes(url))) {
        *error = "bad relay \"" + given + "\": give http:// or https://, a host, an optional port and path "
                 "(printable ASCII without blanks, no query, fragment or user part, at most " +
                 std::to_string(kMaxRelayBytes) + " bytes)";
        return false;
    }
    *relay = url;
    return true;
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
    if (IsQuicknet(chain)) return "drand quicknet";
    return "chain " + ChainHashHex(chain).substr(0, 8) + "\xE2\x80\xA6";  // …
}

bool NormaliseRelays(const std::vector<std::string>& given, std::vector<std::string>* relays, std::string* error) {
    std::vector<std::string> normalised;
    for (const std::string& url : given) {
        std::string relay;
        if (!NormaliseRelay(url, &relay, error)) return false;
        normalised.push_back(relay);
    }
    *relays = std::move(normalised);
    return true;
}

std::vector<std::string> RelayTexts(const BytesRef* relays, int32_t count) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < count; ++i) texts.emplace_back(reinterpret_cast<const char*>(relays[i].p), relays[i].n);
    return texts;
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
