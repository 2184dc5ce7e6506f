// SHA-256 as the command line shows it: 64 lower-case hex digits. The digest
// is the core's (blst's), the one SHA-256 the programs carry.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vesperin::cli {

std::string Sha256Hex(const uint8_t* data, size_t length);

}  // namespace vesperin::cli
