// Text and byte-set values: the value model both programs compute with.
//
// Text    - GBK bytes (code page 936, whatever the system's own code page)
//           plus one zero byte, in a block from Allocate; the empty text has
//           no block. Positions are 1-based bytes, a double-byte character
//           takes two of them.
// ByteSet - a block {int32 1, int32 length, bytes}; the empty byte set has no
//           block, and a block of length 0 counts as empty everywhere.
//
// Every operation returns a new value that owns its block; none changes its
// arguments. Arguments are taken as TextRef / BytesRef views, so literals and
// values pass alike without copies.
#pragma once
#include <cstdint>

#include "runtime/platform.h"

namespace vesperin {

// A borrowed view of a text: never null, "" for the empty text.
struct TextRef {
    const char* s;
    TextRef(const char* p) : s(p ? p : "") {}  // NOLINT: literals convert implicitly
    TextRef(const Text& t);                     // NOLINT
};

class Text {
public:
    Text() = default;
    Text(const Text& other);
    Text(Text&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    Text& operator=(const Text& other);
    Text& operator=(Text&& other) noexcept;
    ~Text() { Release(p_); }

    // Takes ownership of a block from Allocate holding a zero-terminated text.
    static Text Adopt(char* block) { Text t; t.p_ = block; return t; }
    // A new text of exactly `length` bytes copied from `bytes`; empty for 0.
    static Text FromBytes(const char* bytes, int32_t length);

    const char* c_str() const { return p_ ? p_ : ""; }
    bool IsEmpty() const { return p_ == nullptr || p_[0] == '\0'; }

private:
    char* p_ = nullptr;
};

inline TextRef::TextRef(const Text& t) : s(t.c_str()) {}

class ByteSet;

// A borrowed view of a run of bytes.
struct BytesRef {
    const uint8_t* p;
    int32_t n;
    BytesRef() : p(nullptr), n(0) {}
    BytesRef(const uint8_t* bytes, int32_t length) : p(bytes), n(bytes ? length : 0) {}
    BytesRef(const ByteSet& b);  // NOLINT
};

class ByteSet {
public:
    ByteSet() = default;
    ByteSet(const ByteSet& other);
    ByteSet(ByteSet&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    ByteSet& operator=(const ByteSet& other);
    ByteSet& operator=(ByteSet&& other) noexcept;
    ~ByteSet() { Release(p_); }

    // A new byte set of `length` bytes, zero-filled; empty for length <= 0.
    static ByteSet Make(int32_t length);
    // A new byte set holding a copy of the bytes; empty for length <= 0.
    static ByteSet FromBytes(const void* bytes, int32_t length);

    int32_t Length() const;
    const uint8_t* Data() const;  // null for the empty byte set
    uint8_t* MutableData();       // for filling a block just made

private:
    uint8_t* p_ = nullptr;  // {int32 1, int32 length, bytes}
};

// ---- Text operations ----
int32_t TextLength(TextRef t);
Text TextLeft(TextRef t, int32_t n);
Text JoinTexts(TextRef a, TextRef b);
Text JoinTexts(TextRef a, TextRef b, TextRef c);
Text JoinTexts(TextRef a, TextRef b, TextRef c, TextRef d, TextRef e);
Text JoinTexts(const TextRef* parts, int32_t count);
int32_t CompareTexts(TextRef a, TextRef b);
Text TrimBoth(TextRef t);
Text IntegerToText(int32_t n);
// The leading decimal integer after half-width normalisation (full-width
// digits, signs and blanks count as their single-byte forms), read as atoi
// reads it; digits beyond int32 saturate at its limits.
int32_t ToInteger(TextRef t);
Text CopyText(TextRef t);

// ---- Byte-set operations ----
int32_t BytesLength(BytesRef s);
ByteSet JoinBytes(const BytesRef* parts, int32_t count);
ByteSet TextToBytes(TextRef t);
BytesRef TextBytes(TextRef t);  // view of a text's bytes, no copy
Text BytesToText(BytesRef s);
int32_t FindBytes(BytesRef s, BytesRef needle, int32_t start = 1);
ByteSet BytesMid(BytesRef s, int32_t start, int32_t n);
// True when both hold the same bytes (two empty byte sets are the same).
bool SameBytes(BytesRef a, BytesRef b);
// The text stored from position `pos` on: up to its first zero byte, or to
// the end of s when there is none.
Text ReadTextFromBytes(BytesRef s, int32_t pos = 1);
// The bytes between the first `opening` in `data` and the first `closing`
// after it. Empty when either marker is missing, when the closing marker
// follows the opening one at once, and for empty data.
ByteSet CutBetween(BytesRef data, BytesRef opening, BytesRef closing);

}  // namespace vesperin
