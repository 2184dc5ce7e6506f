// The armor reader, rule for rule as age's own.
#include "strong/age_armor.h"

#include <cstring>

#include "strong/encoding.h"

namespace vesperin {
namespace {

constexpr char kBeginLine[] = "-----BEGIN AGE ENCRYPTED FILE-----";
constexpr char kEndLine[] = "-----END AGE ENCRYPTED FILE-----";
constexpr int32_t kMaxWhitespace = 1024;
constexpr int32_t kColumnsPerLine = 64;
constexpr int32_t kBytesPerLine = 48;

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool AllBlank(BytesRef s) {
    for (int32_t i = 0; i < s.n; ++i) {
        if (!IsBlank(s.p[i])) return false;
    }
    return true;
}

bool Is(BytesRef line, const char* text) {
    const int32_t n = static_cast<int32_t>(std::strlen(text));
    return line.n == n && std::memcmp(line.p, text, n) == 0;
}

// The line at `*pos` without its LF and one CR before it; the last line may
// lack the LF. False at the end of the text.
bool NextLine(BytesRef text, int32_t* pos, BytesRef* line) {
    if (*pos >= text.n) return false;
    int32_t end = *pos;
    while (end < text.n && text.p[end] != '\n') ++end;
    int32_t length = end - *pos;
    if (length > 0 && text.p[*pos + length - 1] == '\r') --length;
    *line = BytesRef(text.p + *pos, length);
    *pos = end < text.n ? end + 1 : end;
    return true;
}

ArmorProblem AfterEnd(BytesRef text, int32_t pos) {
    const int32_t rest = text.n - pos;
    if (!AllBlank(BytesRef(text.p + pos, rest < kMaxWhitespace ? rest : kMaxWhitespace)) || rest >= kMaxWhitespace) {
        return ArmorProblem::kGarbageAfterEnd;
    }
    return ArmorProblem::kNone;
}

ArmorProblem Decode(BytesRef text, uint8_t* out, int32_t* written) {
    int32_t pos = 0;
    int32_t skipped = 0;
    BytesRef line;
    for (;;) {
        if (!NextLine(text, &pos, &line)) return ArmorProblem::kNoBeginLine;
        if (!AllBlank(line)) break;
        skipped += line.n + 1;
        if (skipped > kMaxWhitespace) return ArmorProblem::kTooMuchWhitespace;
    }
    if (!Is(line, kBeginLine)) return ArmorProblem::kNoBeginLine;
    for (;;) {
        if (!NextLine(text, &pos, &line)) return ArmorProblem::kNoEndLine;
        if (Is(line, kEndLine)) return AfterEnd(text, pos);
        if (line.n == 0 || line.n > kColumnsPerLine) return ArmorProblem::kBadLine;
        const int32_t n = Base64Decode(line, true, out + *written);
        if (n < 0) return ArmorProblem::kBadLine;
        *written += n;
        if (n < kBytesPerLine) {
            if (!NextLine(text, &pos, &line)) return ArmorProblem::kNoEndLine;
            if (!Is(line, kEndLine)) return ArmorProblem::kBadLine;
            return AfterEnd(text, pos);
        }
    }
}

}  // namespace

bool LooksArmored(BytesRef text) {
    int32_t pos = 0;
    BytesRef line;
    int32_t skipped = 0;
    while (NextLine(text, &pos, &line) && skipped <= kMaxWhitespace) {
        if (!AllBlank(line)) return Is(line, kBeginLine);
        skipped += line.n + 1;
    }
    return false;
}

Armored ReadArmor(BytesRef text) {
    Armored result{ArmorProblem::kNone, ByteSet()};
    ByteSet decoded = ByteSet::Make(text.n / 4 * 3 + 3);
    int32_t written = 0;
    result.problem = Decode(text, decoded.MutableData(), &written);
    if (result.problem == ArmorProblem::kNone) result.binary = ByteSet::FromBytes(decoded.Data(), written);
    return result;
}

}  // namespace vesperin
