// SHA-256, for naming a viewer image this build does not know.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vesperin::cli {

// The digest of the bytes as 64 lower-case hex digits.
std::string Sha256Hex(const uint8_t* data, size_t length);

}  // namespace vesperin::cli
