// Shared helpers of the fuzz targets: checks that end the run with a message,
// the block-balance check, the entry point, and the parameter block some
// targets carry at the end of their input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/host_native.h"
#include "runtime/text.h"
#include "tests/support/byte_views.h"

namespace vesperin::fuzz {

// A broken property is a finding: abort so libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                              \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, \
                         #cond);                                                      \
            std::abort();                                                             \
        }                                                                             \
    } while (0)

// Every block the core hands out during one input must be released by the
// end of it; LeakSanitizer only looks at process exit, this looks per input.
template <typename F>
void WithBalancedBlocks(F&& body) {
    const int64_t before = native::LiveBlockCount();
    body();
    FUZZ_CHECK(native::LiveBlockCount() == before);
}

// The libFuzzer entry point of a target: `check(data, size)` runs on every
// input inside the block-balance check. `check` is a function of the
// target's own, named from outside its namespace.
#define VESPERIN_FUZZ_TARGET(check)                                            \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
        ::vesperin::fuzz::WithBalancedBlocks([&] { check(data, size); });      \
        return 0;                                                              \
    }

// The whole input as bytes in a string, zero bytes included.
inline std::string InputBytes(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

inline bool HasZeroByte(const ByteSet& b) {
    return b.Length() > 0 && std::memchr(b.Data(), 0, b.Length()) != nullptr;
}

inline bool Contains(const std::string& haystack, const char* needle) {
    return haystack.find(needle) != std::string::npos;
}

// The input's bytes with every zero byte left out: a text the programs could
// hold (a Text never contains one).
inline std::string WithoutZeros(const uint8_t* p, size_t n) {
    std::string s;
    s.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != 0) s += static_cast<char>(p[i]);
    }
    return s;
}

inline std::string WithoutZeros(const std::string& s) {
    return WithoutZeros(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// The parameter block: the input ends with a block of parameters and a
// two-byte little-endian count of its bytes. A count beyond the input takes
// all of it. Reads past the block's end give zeros and empty strings, so any
// bytes at all are a valid input. Targets whose main input is a file read
// the whole input as the file too: the block then stands after the file's
// last marker, where the reader ignores it.
class ParamReader {
public:
    ParamReader(const uint8_t* data, size_t size) {
        if (size < 2) return;
        size_t n = data[size - 2] | static_cast<size_t>(data[size - 1]) << 8;
        if (n > size - 2) n = size - 2;
        p_ = data + (size - 2 - n);
        n_ = n;
    }

    uint8_t Byte() { return pos_ < n_ ? p_[pos_++] : 0; }

    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return v;
    }

    uint64_t U64() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(Byte()) << (8 * i);
        return v;
    }

    // One length byte, then that many bytes (fewer at the block's end).
    std::string ShortString() { return Take(Byte()); }

    // Two length bytes (little-endian), then that many bytes.
    std::string LongString() {
        const size_t lo = Byte();
        const size_t hi = Byte();
        return Take(lo | hi << 8);
    }

private:
    std::string Take(size_t n) {
        if (n > n_ - pos_) n = n_ - pos_;
        std::string s(reinterpret_cast<const char*>(p_ + pos_), n);
        pos_ += n;
        return s;
    }

    const uint8_t* p_ = nullptr;
    size_t n_ = 0;
    size_t pos_ = 0;
};

// The writing side of ParamReader, for the seed generator.
class ParamWriter {
public:
    void Byte(uint8_t v) { block_ += static_cast<char>(v); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U64(uint64_t v) {
        for (int i = 0; i < 8; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    void ShortString(const std::string& s) {
        Byte(static_cast<uint8_t>(s.size()));
        block_ += s.substr(0, 255);
    }
    void LongString(const std::string& s) {
        Byte(static_cast<uint8_t>(s.size()));
        Byte(static_cast<uint8_t>(s.size() >> 8));
        block_ += s.substr(0, 65535);
    }
    // `head` followed by the block and its count.
    std::string AppendTo(const std::string& head) const {
        std::string out = head + block_;
        out += static_cast<char>(block_.size() & 0xFF);
        out += static_cast<char>(block_.size() >> 8);
        return out;
    }

private:
    std::string block_;
};

}  // namespace vesperin::fuzz
