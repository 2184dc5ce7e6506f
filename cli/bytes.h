// A string's bytes as the core takes them: the one crossing from the
// command line's std::string to the core's BytesRef.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/text.h"

namespace vesperin::cli {

inline BytesRef Bytes(const std::string& s) {
    return BytesRef(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
}

}  // namespace vesperin::cli
