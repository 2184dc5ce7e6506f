// Beacon answers: read strictly, believed only when their signature verifies.
#include "strong/beacon.h"

#include "strong/encoding.h"
#include "strong/json_reader.h"
#include "strong/tlock.h"

namespace vesperin {

Beacon ReadBeacon(BytesRef json) {
    Beacon beacon{};
    JsonObject object;
    ReadJsonObject(json, &object);
    if (!object.valid) return beacon;
    BytesRef signature;
    if (!JsonWholeNumber(FindJsonMember(object, "round"), &beacon.round) || beacon.round == 0 ||
        !JsonPlainString(FindJsonMember(object, "signature"), &signature) ||
        !HexDecode(signature, beacon.signature, kG1Bytes)) {
        return Beacon{};
    }
    beacon.read = true;
    return beacon;
}

bool IsGoodBeacon(const Beacon& beacon, const ChainInfo& chain, uint64_t round) {
    if (!beacon.read || beacon.round != round) return false;
    uint8_t identity[32];
    RoundIdentity(round, identity);
    return VerifySignature(chain.publicKey, identity, beacon.signature);
}

}  // namespace vesperin
