// Text and byte-set values: the value model both programs compute with.
//
// Text    - bytes in the system code page (GBK) plus one zero byte, in a block
//           from Allocate; the empty text has no block. Positions are 1-based
//           bytes, a double-byte character takes two of them.
// ByteSet - a block {int32 1, int32 length, bytes}; the empty byte set has no
//           block, and a block of length 0 counts as empty everywhere.
// TextArray - the pieces of a split text: {int32 1, int32 count, count Text
//           blocks}, addressed 1..count.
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
    bool HasBlock() const { return p_ != nullptr; }
    bool IsEmpty() const { return p_ == nullptr || p_[0] == '\0'; }

private:
    friend class TextArray;  // Set takes over the element's block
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
    bool HasBlock() const { return p_ != nullptr; }

private:
    uint8_t* p_ = nullptr;  // {int32 1, int32 length, bytes}
};

inline BytesRef::BytesRef(const ByteSet& b) : p(b.Data()), n(b.Length()) {}

class TextArray {
public:
    TextArray() = default;
    TextArray(const TextArray&) = delete;
    TextArray& operator=(const TextArray&) = delete;
    TextArray(TextArray&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    TextArray& operator=(TextArray&& other) noexcept;
    ~TextArray();

    // An array of `count` empty elements.
    static TextArray Make(int32_t count);
    // Stores `t` as element i (1-based); for building arrays.
    void Set(int32_t i, Text t);

    friend int32_t ElementCount(const TextArray& a);
    friend TextRef Element(const TextArray& a, int32_t i);

private:
    uint8_t* p_ = nullptr;  // {int32 1, int32 count, count char* }
};

// ---- Text operations ----
int32_t TextLength(TextRef t);
Text TextLeft(TextRef t, int32_t n);
Text TextRight(TextRef t, int32_t n);
Text TextMid(TextRef t, int32_t start, int32_t n);
int32_t CharCode(TextRef t, int32_t pos = 1);  // signed byte value, -128..127
Text CharFromCode(int32_t code);
Text JoinTexts(TextRef a, TextRef b);
Text JoinTexts(TextRef a, TextRef b, TextRef c);
Text JoinTexts(TextRef a, TextRef b, TextRef c, TextRef d);
Text JoinTexts(TextRef a, TextRef b, TextRef c, TextRef d, TextRef e);
Text JoinTexts(const TextRef* parts, int32_t count);
int32_t CompareTexts(TextRef a, TextRef b);
Text TrimBoth(TextRef t);

struct ReplaceOptions {
    int32_t start = 1;       // first position scanned
    int32_t count = -1;      // -1: no limit; 0 or less otherwise: nothing replaced
    bool matchCase = true;
};
Text ReplaceText(TextRef t, TextRef find, TextRef replacement = "",
                 ReplaceOptions options = ReplaceOptions());

// limit < 0 in `limit` means no limit (the left-out form); use SplitTextLimited
// for an explicit limit, where a negative one counts as 0.
TextArray SplitText(TextRef t, TextRef separator = ",");
TextArray SplitTextLimited(TextRef t, TextRef separator, int32_t limit);

Text BlankText(int32_t n);
Text HexText(int32_t n);
Text IntegerToText(int32_t n);
int32_t ToInteger(TextRef t);
Text CopyText(TextRef t);
// The text with a lead byte that ends it alone (half of a double-byte
// character, which deciphered garbage can leave) replaced by "?"; a copy of
// the text otherwise.
Text CompleteLastCharacter(TextRef t);

// ---- Byte-set operations ----
int32_t BytesLength(BytesRef s);
ByteSet BlankBytes(int32_t n);
ByteSet JoinBytes(BytesRef a, BytesRef b);
ByteSet JoinBytes(BytesRef a, BytesRef b, BytesRef c);
ByteSet JoinBytes(const BytesRef* parts, int32_t count);
ByteSet TextToBytes(TextRef t);
BytesRef TextBytes(TextRef t);  // view of a text's bytes, no copy
Text BytesToText(BytesRef s);
int32_t FindBytes(BytesRef s, BytesRef needle, int32_t start = 1);
ByteSet BytesMid(BytesRef s, int32_t start, int32_t n);
ByteSet CopyBytes(BytesRef s);
// True when both hold the same bytes (two empty byte sets are the same).
bool SameBytes(BytesRef a, BytesRef b);

// ReadFromBytes with kind 1 (a byte) and kind 10 (a text); other kinds in
// 2..9 are not used by the programs, a kind outside 1..10 is FatalError(100).
enum : int32_t { kReadByte = 1, kReadText = 10 };
int32_t ReadByteFromBytes(BytesRef s, int32_t pos = 1);
Text ReadTextFromBytes(BytesRef s, int32_t pos = 1);
void CheckReadKind(int32_t kind);  // FatalError(100) outside 1..10

// Saturating atoi: leading white space, optional sign, decimal digits.
// Values beyond int32 are clamped to INT32_MIN / INT32_MAX.
int32_t ParseLeadingInteger(const char* s);

}  // namespace vesperin
