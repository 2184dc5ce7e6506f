// Text and ByteSet values and their operations.
//
// Blocks come from Allocate and go back through Release only. Sizes are
// worked out in 64 bits; a block that would not fit an int32 is reported to
// Allocate as size -1, the frame's out-of-memory way out, so a wrapped length
// can never turn into a short block that is then overrun.
#include "runtime/text.h"

#include <climits>
#include <cstring>

#include "runtime/gbk.h"

namespace vesperin {

namespace {

constexpr int32_t kByteSetHeader = 8;    // {int32 1, int32 length}

void* AllocateBlock(int64_t size) {
    return Allocate(size > INT32_MAX ? -1 : static_cast<int32_t>(size));
}

// A zero-filled block for a text of `length` bytes and its terminator.
char* AllocateText(int64_t length) {
    return static_cast<char*>(AllocateBlock(length + 1));
}

int32_t ReadInt32(const uint8_t* at) {
    int32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void WriteInt32(uint8_t* at, int32_t v) { std::memcpy(at, &v, sizeof v); }

int32_t LengthOf(const char* s) {
    size_t n = std::strlen(s);
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// The byte count of a view; a view with no bytes or a negative count is empty.
int32_t CountOf(BytesRef s) { return s.p != nullptr && s.n > 0 ? s.n : 0; }

bool IsFullWidthBlankAt(const char* at) {
    return static_cast<uint8_t>(at[0]) == 0xA1 && static_cast<uint8_t>(at[1]) == 0xA1;
}

}  // namespace

// ---- Text ----

Text::Text(const Text& other) : p_(nullptr) {
    if (!other.IsEmpty()) *this = CopyText(other);
}

Text& Text::operator=(const Text& other) {
    if (this != &other) {
        Text copy = CopyText(other);  // before the old block goes: other may alias it
        Release(p_);
        p_ = copy.p_;
        copy.p_ = nullptr;
    }
    return *this;
}

Text& Text::operator=(Text&& other) noexcept {
    if (this != &other) {
        Release(p_);
        p_ = other.p_;
        other.p_ = nullptr;
    }
    return *this;
}

Text Text::FromBytes(const char* bytes, int32_t length) {
    if (bytes == nullptr || length <= 0) return Text();
    char* block = AllocateText(length);
    std::memcpy(block, bytes, length);
    return Adopt(block);
}

// ---- ByteSet ----

ByteSet::ByteSet(const ByteSet& other) : p_(nullptr) { *this = FromBytes(other.Data(), other.Length()); }

ByteSet& ByteSet::operator=(const ByteSet& other) {
    if (this != &other) {
        ByteSet copy = FromBytes(other.Data(), other.Length());
        Release(p_);
        p_ = copy.p_;
        copy.p_ = nullptr;
    }
    return *this;
}

ByteSet& ByteSet::operator=(ByteSet&& other) noexcept {
    if (this != &other) {
        Release(p_);
        p_ = other.p_;
        other.p_ = nullptr;
    }
    return *this;
}

ByteSet ByteSet::Make(int32_t length) {
    ByteSet s;
    if (length <= 0) return s;
    s.p_ = static_cast<uint8_t*>(AllocateBlock(int64_t{kByteSetHeader} + length));
    WriteInt32(s.p_, 1);
    WriteInt32(s.p_ + 4, length);
    return s;
}

ByteSet ByteSet::FromBytes(const void* bytes, int32_t length) {
    if (bytes == nullptr || length <= 0) return ByteSet();
    ByteSet s = Make(length);
    std::memcpy(s.MutableData(), bytes, length);
    return s;
}

int32_t ByteSet::Length() const {
    if (p_ == nullptr) return 0;
    int32_t n = ReadInt32(p_ + 4);
    return n > 0 ? n : 0;
}

const uint8_t* ByteSet::Data() const { return Length() > 0 ? p_ + kByteSetHeader : nullptr; }

uint8_t* ByteSet::MutableData() { return p_ ? p_ + kByteSetHeader : nullptr; }

// ---- Text operations ----

int32_t TextLength(TextRef t) { return LengthOf(t.s); }

Text TextLeft(TextRef t, int32_t n) {
    int32_t length = LengthOf(t.s);
    if (n <= 0 || length == 0) return Text();
    return Text::FromBytes(t.s, n < length ? n : length);
}

Text JoinTexts(const TextRef* parts, int32_t count) {
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) total += LengthOf(parts[i].s);
    if (total == 0) return Text();
    char* block = AllocateText(total);
    char* out = block;
    for (int32_t i = 0; i < count; ++i) {
        int32_t n = LengthOf(parts[i].s);
        std::memcpy(out, parts[i].s, n);
        out += n;
    }
    return Text::Adopt(block);
}

Text JoinTexts(TextRef a, TextRef b) {
    const TextRef parts[] = {a, b};
    return JoinTexts(parts, 2);
}

Text JoinTexts(TextRef a, TextRef b, TextRef c) {
    const TextRef parts[] = {a, b, c};
    return JoinTexts(parts, 3);
}

Text JoinTexts(TextRef a, TextRef b, TextRef c, TextRef d, TextRef e) {
    const TextRef parts[] = {a, b, c, d, e};
    return JoinTexts(parts, 5);
}

int32_t CompareTexts(TextRef a, TextRef b) {
    int r = std::strcmp(a.s, b.s);  // compares as unsigned bytes
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

Text TrimBoth(TextRef t) {
    const char* s = t.s;
    int32_t length = LengthOf(s);
    int32_t first = 0;  // [0, length]
    while (first < length) {
        if (s[first] == ' ') {
            ++first;
        } else if (length - first >= 2 && IsFullWidthBlankAt(s + first)) {
            first += 2;
        } else {
            break;
        }
    }
    int32_t end = length;  // [first, length]
    while (end > first) {
        if (s[end - 1] == ' ') {
            --end;
        } else if (end - first >= 2 && IsFullWidthBlankAt(s + end - 2)) {
            end -= 2;
        } else {
            break;
        }
    }
    return Text::FromBytes(s + first, end - first);
}

Text IntegerToText(int32_t n) {
    char buffer[11];  // "-2147483648"
    int32_t first = 11;
    // The magnitude in 32 unsigned bits holds even INT32_MIN's.
    uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    do {
        buffer[--first] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (n < 0) buffer[--first] = '-';
    return Text::FromBytes(buffer + first, 11 - first);
}

namespace {

// atoi with saturation: leading white space, optional sign, decimal digits.
int32_t ParseLeadingInteger(const char* s) {
    if (s == nullptr) return 0;
    const char* p = s;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Digits beyond int32 saturate: the value is held at 2^31 at most, which
    // is INT32_MIN when negative and clamps to INT32_MAX otherwise.
    constexpr int64_t kCap = int64_t{INT32_MAX} + 1;
    int64_t v = 0;  // [0, kCap]
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > kCap) v = kCap;
    }
    if (negative) return static_cast<int32_t>(-v);
    return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

}  // namespace

int32_t ToInteger(TextRef t) {
    // The half-width mapping also turns the full-width slash and backslash
    // into their single-byte forms, so they end the number.
    const Text half = MapToHalfWidth(t);
    return ParseLeadingInteger(half.c_str());
}

Text CopyText(TextRef t) { return Text::FromBytes(t.s, LengthOf(t.s)); }

// ---- Byte-set operations ----

BytesRef::BytesRef(const ByteSet& b) : p(b.Data()), n(b.Length()) {}


int32_t BytesLength(BytesRef s) { return CountOf(s); }

ByteSet JoinBytes(const BytesRef* parts, int32_t count) {
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) total += CountOf(parts[i]);
    if (total == 0) return ByteSet();
    // A total beyond int32 still goes to Make as INT32_MAX, whose block does
    // not fit either: the out-of-memory way out.
    ByteSet joined = ByteSet::Make(total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total));
    uint8_t* out = joined.MutableData();
    for (int32_t i = 0; i < count; ++i) {
        int32_t n = CountOf(parts[i]);
        if (n > 0) std::memcpy(out, parts[i].p, n);
        out += n;
    }
    return joined;
}

ByteSet TextToBytes(TextRef t) { return ByteSet::FromBytes(t.s, LengthOf(t.s)); }

BytesRef TextBytes(TextRef t) {
    return BytesRef(reinterpret_cast<const uint8_t*>(t.s), LengthOf(t.s));
}

Text BytesToText(BytesRef s) {
    int32_t n = CountOf(s);
    if (n == 0) return Text();
    const void* zero = std::memchr(s.p, 0, n);
    int32_t take = zero ? static_cast<int32_t>(static_cast<const uint8_t*>(zero) - s.p) : n;
    return Text::FromBytes(reinterpret_cast<const char*>(s.p), take);
}

int32_t FindBytes(BytesRef s, BytesRef needle, int32_t start) {
    int32_t length = CountOf(s);
    int32_t needleLength = CountOf(needle);
    if (length == 0 || needleLength == 0 || needleLength > length) return -1;
    if (start <= 0) start = 1;
    int32_t lastStart = length - needleLength + 1;
    if (start > lastStart) return -1;
    // Find the first byte quickly, then compare the rest: the markers searched
    // for in whole executables are short and their first byte is rare.
    const uint8_t* p = s.p + (start - 1);
    const uint8_t* last = s.p + (lastStart - 1);
    while (p <= last) {
        const void* hit = std::memchr(p, needle.p[0], static_cast<size_t>(last - p) + 1);
        if (hit == nullptr) return -1;
        p = static_cast<const uint8_t*>(hit);
        if (std::memcmp(p + 1, needle.p + 1, needleLength - 1) == 0) {
            return static_cast<int32_t>(p - s.p) + 1;
        }
        ++p;
    }
    return -1;
}

ByteSet BytesMid(BytesRef s, int32_t start, int32_t n) {
    int64_t length = CountOf(s);
    if (length == 0 || n <= 0 || int64_t{start} - 1 > length) return ByteSet();
    int64_t from = start <= 0 ? 1 : start;  // [1, length + 1]
    int64_t take = n;
    if (from + take - 1 >= length) take = length - from + 1;  // the rest, possibly nothing
    return ByteSet::FromBytes(s.p + (from - 1), static_cast<int32_t>(take));
}

Text ReadTextFromBytes(BytesRef s, int32_t pos) {
    int32_t length = CountOf(s);
    if (pos < 1 || pos > length) return Text();
    return BytesToText(BytesRef(s.p + (pos - 1), length - pos + 1));
}

bool SameBytes(BytesRef a, BytesRef b) {
    return a.n == b.n && (a.n == 0 || std::memcmp(a.p, b.p, static_cast<size_t>(a.n)) == 0);
}

ByteSet CutBetween(BytesRef data, BytesRef opening, BytesRef closing) {
    // Without the opening marker there is no rest to cut from, so the result
    // is empty, the same answer as for a missing closing marker.
    const int32_t p = FindBytes(data, opening);
    if (p < 1) return ByteSet();
    // The rest starts right after the opening marker; searching the data from
    // there finds the same first closing marker as searching a copy of it.
    const int32_t restStart = p + BytesLength(opening);
    const int32_t q = FindBytes(data, closing, restStart);
    if (q <= restStart) return ByteSet();  // not found, or at the very start of the rest
    return BytesMid(data, restStart, q - restStart);
}

}  // namespace vesperin

