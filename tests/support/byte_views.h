// std::string views of the core's values, for the unit tests and the fuzzers
// alike: a Text or ByteSet read out as a string, a string lent as bytes.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/text.h"

namespace vesperin {

inline std::string Str(const Text& t) { return t.c_str(); }

inline std::string Str(const ByteSet& b) {
    return b.Length() == 0 ? std::string() : std::string(reinterpret_cast<const char*>(b.Data()), b.Length());
}

inline BytesRef Bytes(const std::string& s) {
    return BytesRef(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
}

}  // namespace vesperin
