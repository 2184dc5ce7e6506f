// Text, ByteSet and TextArray values and their operations.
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
constexpr int32_t kTextArrayHeader = 8;  // {int32 1, int32 count}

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

bool IsLeadByte(char c) { return static_cast<uint8_t>(c) >= 0x80; }

uint8_t AsciiLower(char c) {
    uint8_t b = static_cast<uint8_t>(c);
    return b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b + ('a' - 'A')) : b;
}

bool MatchesAt(const char* at, const char* find, int32_t findLength, bool matchCase) {
    if (matchCase) return std::memcmp(at, find, findLength) == 0;
    for (int32_t i = 0; i < findLength; ++i) {
        if (AsciiLower(at[i]) != AsciiLower(find[i])) return false;
    }
    return true;
}

// The next match of `find` at or after the 0-based index `pos` and not after
// `last`, or -1. Past a lead byte the scan steps over its trail byte, so a
// match never begins inside a double-byte character.
int32_t NextMatch(const char* s, int32_t pos, int32_t last, const char* find,
                  int32_t findLength, bool matchCase) {
    while (pos <= last) {
        if (MatchesAt(s + pos, find, findLength, matchCase)) return pos;
        pos += IsLeadByte(s[pos]) ? 2 : 1;
    }
    return -1;
}

// One pass of the split: counts the pieces and, when `out` is given, stores
// them. `limit` < 0 means no limit; 0 is handled by the caller.
int32_t SplitPass(const char* s, int32_t length, const char* separator,
                  int32_t separatorLength, int32_t limit, TextArray* out) {
    int32_t count = 0;
    int32_t pieceStart = 0;
    int32_t pos = 0;
    while (length - pos >= separatorLength) {
        if (std::memcmp(s + pos, separator, separatorLength) == 0) {
            ++count;
            if (out) out->Set(count, Text::FromBytes(s + pieceStart, pos - pieceStart));
            pos += separatorLength;
            pieceStart = pos;
            if (count == limit) return count;  // the rest of t is dropped
        } else if (IsLeadByte(s[pos])) {
            if (s[pos + 1] == '\0') break;
            pos += 2;
        } else {
            ++pos;
        }
    }
    // A text ending with the separator has no empty last piece.
    if (pieceStart < length) {
        ++count;
        if (out) out->Set(count, Text::FromBytes(s + pieceStart, length - pieceStart));
    }
    return count;
}

TextArray SplitWithLimit(TextRef t, TextRef separator, int32_t limit) {
    int32_t length = LengthOf(t.s);
    if (length == 0 || limit == 0) return TextArray();
    int32_t separatorLength = LengthOf(separator.s);
    if (separatorLength == 0) {
        TextArray one = TextArray::Make(1);
        one.Set(1, CopyText(t));
        return one;
    }
    int32_t count = SplitPass(t.s, length, separator.s, separatorLength, limit, nullptr);
    TextArray pieces = TextArray::Make(count);
    SplitPass(t.s, length, separator.s, separatorLength, limit, &pieces);
    return pieces;
}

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

ByteSet::ByteSet(const ByteSet& other) : p_(nullptr) { *this = CopyBytes(other); }

ByteSet& ByteSet::operator=(const ByteSet& other) {
    if (this != &other) {
        ByteSet copy = CopyBytes(other);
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

// ---- TextArray ----

namespace {

char* ReadSlot(const uint8_t* block, int32_t i) {
    char* p;
    std::memcpy(&p, block + kTextArrayHeader + static_cast<size_t>(i - 1) * sizeof(char*), sizeof p);
    return p;
}

void WriteSlot(uint8_t* block, int32_t i, char* p) {
    std::memcpy(block + kTextArrayHeader + static_cast<size_t>(i - 1) * sizeof(char*), &p, sizeof p);
}

int32_t CountOfArray(const uint8_t* block) { return block ? ReadInt32(block + 4) : 0; }

void ReleaseArray(uint8_t* block) {
    int32_t count = CountOfArray(block);
    for (int32_t i = 1; i <= count; ++i) Release(ReadSlot(block, i));
    Release(block);
}

}  // namespace

TextArray& TextArray::operator=(TextArray&& other) noexcept {
    if (this != &other) {
        ReleaseArray(p_);
        p_ = other.p_;
        other.p_ = nullptr;
    }
    return *this;
}

TextArray::~TextArray() { ReleaseArray(p_); }

TextArray TextArray::Make(int32_t count) {
    TextArray a;
    if (count <= 0) return a;
    int64_t size = int64_t{kTextArrayHeader} + int64_t{count} * static_cast<int64_t>(sizeof(char*));
    a.p_ = static_cast<uint8_t*>(AllocateBlock(size));
    WriteInt32(a.p_, 1);
    WriteInt32(a.p_ + 4, count);
    return a;
}

void TextArray::Set(int32_t i, Text t) {
    if (i < 1 || i > CountOfArray(p_)) FatalError(1);
    Release(ReadSlot(p_, i));
    WriteSlot(p_, i, t.p_);
    t.p_ = nullptr;
}

int32_t ElementCount(const TextArray& a) { return CountOfArray(a.p_); }

TextRef Element(const TextArray& a, int32_t i) {
    if (i < 1 || i > CountOfArray(a.p_)) FatalError(1);
    return TextRef(ReadSlot(a.p_, i));
}

// ---- Text operations ----

int32_t TextLength(TextRef t) { return LengthOf(t.s); }

Text TextLeft(TextRef t, int32_t n) {
    int32_t length = LengthOf(t.s);
    if (n <= 0 || length == 0) return Text();
    return Text::FromBytes(t.s, n < length ? n : length);
}

Text TextRight(TextRef t, int32_t n) {
    int32_t length = LengthOf(t.s);
    if (n <= 0 || length == 0) return Text();
    int32_t take = n < length ? n : length;
    return Text::FromBytes(t.s + (length - take), take);
}

Text TextMid(TextRef t, int32_t start, int32_t n) {
    int32_t length = LengthOf(t.s);
    if (length == 0 || n <= 0 || start <= 0 || start > length) return Text();
    int32_t rest = length - start + 1;  // [1, length]
    return Text::FromBytes(t.s + (start - 1), n < rest ? n : rest);
}

int32_t CharCode(TextRef t, int32_t pos) {
    if (pos < 1 || pos > LengthOf(t.s)) return 0;
    return static_cast<int8_t>(static_cast<uint8_t>(t.s[pos - 1]));
}

Text CharFromCode(int32_t code) {
    char c = static_cast<char>(static_cast<uint8_t>(code & 0xFF));
    return Text::FromBytes(&c, c == '\0' ? 0 : 1);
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

Text JoinTexts(TextRef a, TextRef b, TextRef c, TextRef d) {
    const TextRef parts[] = {a, b, c, d};
    return JoinTexts(parts, 4);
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

Text ReplaceText(TextRef t, TextRef find, TextRef replacement, ReplaceOptions options) {
    int32_t length = LengthOf(t.s);
    if (length == 0) return Text();
    int32_t findLength = LengthOf(find.s);
    if (findLength == 0 || findLength > length) return CopyText(t);
    int32_t lastStart = length - findLength + 1;  // last 1-based position a match can begin
    bool unlimited = options.count == -1;
    if (options.start < 1 || options.start > lastStart || (!unlimited && options.count <= 0)) {
        return CopyText(t);
    }

    int32_t matches = 0;
    int32_t pos = options.start - 1;
    for (;;) {
        int32_t at = NextMatch(t.s, pos, lastStart - 1, find.s, findLength, options.matchCase);
        if (at < 0) break;
        ++matches;
        pos = at + findLength;
        if (!unlimited && matches == options.count) break;
    }
    if (matches == 0) return CopyText(t);

    int32_t replacementLength = LengthOf(replacement.s);
    int64_t total = int64_t{length} + (int64_t{replacementLength} - findLength) * matches;
    char* block = AllocateText(total);  // total 0 leaves a block of just the terminator
    char* out = block;
    int32_t copied = 0;  // bytes of t already placed
    pos = options.start - 1;
    for (int32_t m = 0; m < matches; ++m) {
        int32_t at = NextMatch(t.s, pos, lastStart - 1, find.s, findLength, options.matchCase);
        std::memcpy(out, t.s + copied, at - copied);
        out += at - copied;
        std::memcpy(out, replacement.s, replacementLength);
        out += replacementLength;
        copied = at + findLength;
        pos = copied;
    }
    std::memcpy(out, t.s + copied, length - copied);
    return Text::Adopt(block);
}

TextArray SplitText(TextRef t, TextRef separator) { return SplitWithLimit(t, separator, -1); }

TextArray SplitTextLimited(TextRef t, TextRef separator, int32_t limit) {
    return SplitWithLimit(t, separator, limit < 0 ? 0 : limit);
}

Text BlankText(int32_t n) {
    if (n < 1) return Text();
    char* block = AllocateText(n);
    std::memset(block, ' ', n);
    return Text::Adopt(block);
}

Text HexText(int32_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    uint32_t v = static_cast<uint32_t>(n);  // negative: two's complement, 8 digits
    char buffer[8];
    int32_t first = 8;
    do {
        buffer[--first] = kDigits[v & 0xF];
        v >>= 4;
    } while (v != 0);
    return Text::FromBytes(buffer + first, 8 - first);
}

Text IntegerToText(int32_t n) {
    char buffer[11];  // "-2147483648"
    int32_t first = 11;
    int64_t v = n;
    uint64_t magnitude = static_cast<uint64_t>(v < 0 ? -v : v);
    do {
        buffer[--first] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (n < 0) buffer[--first] = '-';
    return Text::FromBytes(buffer + first, 11 - first);
}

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

int32_t ToInteger(TextRef t) {
    if (t.s[0] == '\0') return 0;
    Text slashes = ReplaceText(t, gbk::kFullWidthSlash, "/");
    Text both = ReplaceText(slashes, gbk::kFullWidthBackslash, "\\");
    Text half = MapToHalfWidth(both);
    return ParseLeadingInteger(half.c_str());
}

Text CopyText(TextRef t) { return Text::FromBytes(t.s, LengthOf(t.s)); }

// ---- Byte-set operations ----

int32_t BytesLength(BytesRef s) { return CountOf(s); }

ByteSet BlankBytes(int32_t n) { return ByteSet::Make(n); }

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

ByteSet JoinBytes(BytesRef a, BytesRef b) {
    const BytesRef parts[] = {a, b};
    return JoinBytes(parts, 2);
}

ByteSet JoinBytes(BytesRef a, BytesRef b, BytesRef c) {
    const BytesRef parts[] = {a, b, c};
    return JoinBytes(parts, 3);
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

ByteSet CopyBytes(BytesRef s) { return ByteSet::FromBytes(s.p, CountOf(s)); }

int32_t ReadByteFromBytes(BytesRef s, int32_t pos) {
    if (pos < 1 || pos > CountOf(s)) return 0;
    return s.p[pos - 1];
}

Text ReadTextFromBytes(BytesRef s, int32_t pos) {
    int32_t length = CountOf(s);
    if (pos < 1 || pos > length) return Text();
    return BytesToText(BytesRef(s.p + (pos - 1), length - pos + 1));
}

void CheckReadKind(int32_t kind) {
    if (kind < 1 || kind > 10) FatalError(100);
}

bool SameBytes(BytesRef a, BytesRef b) {
    return a.n == b.n && (a.n == 0 || std::memcmp(a.p, b.p, static_cast<size_t>(a.n)) == 0);
}

Text CompleteLastCharacter(TextRef t) {
    // The system code page's lead bytes: 0x81..0xFE (0x80 and 0xFF stand alone).
    auto isLead = [](char c) { return static_cast<uint8_t>(c) >= 0x81 && static_cast<uint8_t>(c) <= 0xFE; };
    const int32_t length = TextLength(t);
    int32_t last = 0;  // [0, length): where the last character starts
    for (int32_t i = 0; i < length; i += isLead(t.s[i]) ? 2 : 1) last = i;
    if (length == 0 || last != length - 1 || !isLead(t.s[last])) return CopyText(t);
    return JoinTexts(TextLeft(t, length - 1), "?");
}

}  // namespace vesperin
