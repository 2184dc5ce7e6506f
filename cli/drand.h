// What the commands take from the user about drand: the chain a strong
// seal is locked to (quicknet built in, or a relay's /info JSON from a
// file) and the relays a letter asks for its round.
#pragma once
#include <string>
#include <vector>

#include "runtime/text.h"
#include "strong/chain.h"

namespace vesperin::cli {

// The public relays a strong letter asks by default, in this order.
const std::vector<std::string>& DefaultRelays();

// drand's /info JSON of a chain of the scheme bls-unchained-g1-rfc9380, read
// by the core and checked further: its hash must follow from its values
// (period, genesis, public key, group hash and beacon id, as drand hashes
// them), or relays would know the chain under another hash and a letter
// sealed to it could never open. False with a one-line reason.
bool ReadChainInfoText(const std::string& json, ChainInfo* chain, std::string* error);

// The chain's hash as 64 lower-case hex digits.
std::string ChainHashHex(const ChainInfo& chain);
std::string ChainHashHex(const uint8_t hash[kChainHashBytes]);

// "drand quicknet" for the built-in chain, else "chain <first 8 hex digits>…".
std::string ChainName(const ChainInfo& chain);

// Relay URLs as given, in order, each with its trailing slashes left out;
// false with a reason naming the first that is not one a strong seal can
// hold (http:// or https://, a host, an optional port and path, printable
// ASCII without blanks, no query, fragment or user part, at most 200
// bytes).
bool NormaliseRelays(const std::vector<std::string>& given, std::vector<std::string>* relays, std::string* error);

// Relays as the core holds them (a strong tail's, or reseal's defaults).
std::vector<std::string> RelayTexts(const BytesRef* relays, int32_t count);

// `first`, then those of `then` not already named: the order relays are asked in.
std::vector<std::string> RelayOrder(const std::vector<std::string>& first, const std::vector<std::string>& then);

}  // namespace vesperin::cli
