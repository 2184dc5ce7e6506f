// What the strong seal's tests share: hex in and out, byte strings, pinned
// random bytes, a tail changed in place, and the block balance of the core's
// fixture.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/core_fixture.h"

namespace vesperin {

inline std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string ToHex(const uint8_t* p, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

inline std::string ToHex(const std::vector<uint8_t>& v) { return ToHex(v.data(), v.size()); }
inline std::string ToHex(const ByteSet& b) { return ToHex(b.Data(), static_cast<size_t>(b.Length())); }

inline BytesRef Bytes(const std::vector<uint8_t>& v) {
    return BytesRef(v.empty() ? nullptr : v.data(), static_cast<int32_t>(v.size()));
}

inline std::string StrOf(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Pinned random bytes: a counter in *context, so sealing is repeatable.
inline bool CountingBytes(void* context, uint8_t* bytes, int32_t length) {
    uint8_t* next = static_cast<uint8_t*>(context);
    for (int32_t i = 0; i < length; ++i) bytes[i] = (*next)++;
    return true;
}

// A strong sealed file's tail changed in place: the `length` bytes at `at`
// replaced by `to`, and the footer's tail length (little-endian, 12 bytes
// from the end) set to match, as a writer of the changed tail would have.
inline std::string WithTailBytesReplaced(std::string f, size_t at, size_t length, const std::string& to) {
    f.replace(at, length, to);
    const uint32_t tail = static_cast<uint8_t>(f[f.size() - 12]) | static_cast<uint8_t>(f[f.size() - 11]) << 8;
    const uint32_t newTail = static_cast<uint32_t>(tail + to.size() - length);
    f[f.size() - 12] = static_cast<char>(newTail & 0xff);
    f[f.size() - 11] = static_cast<char>(newTail >> 8);
    return f;
}

}  // namespace vesperin
