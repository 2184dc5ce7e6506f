#include "cli/gbk_text.h"

#include <algorithm>
#include <cstdio>

#include "cli/codepage.h"
#include "runtime/utf8.h"

namespace vesperin::cli {
namespace {

bool IsPrivateUse(char32_t c) {
    return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0x10FFFF);
}

// The length of the code page 936 character at s[i]: 2 for a lead byte with a
// byte after it, else 1.
size_t GbkLength(std::string_view s, size_t i) {
    return IsCp936LeadByte(static_cast<uint8_t>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

std::string Hex(std::string_view bytes) {
    std::string out;
    char buffer[8];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%s%02X", i ? " " : "", static_cast<unsigned>(static_cast<uint8_t>(bytes[i])));
        out += buffer;
    }
    return out;
}

std::string CodePointText(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

}  // namespace

void AppendUtf8(char32_t c, std::string* out) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool ToGbk(std::string_view input, TextEncoding encoding, const ConvertOptions& options, std::string* out,
           TextProblem* problem) {
    std::string result;
    result.reserve(input.size() + input.size() / 16);
    int64_t line = 1;
    int64_t column = 1;
    auto refuse = [&](TextProblem::Kind kind, char32_t c, std::string_view bytes) {
        problem->kind = kind;
        problem->line = line;
        problem->column = column;
        problem->codePoint = c;
        problem->bytes = std::string(bytes);
        return false;
    };
    size_t i = 0;
    if (encoding == TextEncoding::kUtf8 && input.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    while (i < input.size()) {
        char32_t c = 0;
        size_t length = 1;
        const uint8_t b = static_cast<uint8_t>(input[i]);
        if (encoding == TextEncoding::kUtf8) {
            const Utf8Character u = DecodeUtf8(reinterpret_cast<const uint8_t*>(input.data() + i),
                                               static_cast<int32_t>(std::min<size_t>(input.size() - i, 4)));
            length = static_cast<size_t>(u.length);
            if (!u.valid) return refuse(TextProblem::kInvalidUtf8, 0, input.substr(i, length));
            c = u.codePoint;
        } else {
            length = GbkLength(input, i);
            if (b >= 0x80 && !DecodeCp936(input.substr(i, length), &c)) {
                return refuse(TextProblem::kInvalidGbk, 0, input.substr(i, length));
            }
            if (b < 0x80) c = b;
        }
        if (c == 0) return refuse(TextProblem::kZero, 0, input.substr(i, length));
        if (IsPrivateUse(c)) return refuse(TextProblem::kPrivateUse, c, input.substr(i, length));

        if (encoding == TextEncoding::kGbk) {
            result.append(input.substr(i, length));
        } else if (c < 0x80) {
            if (c == '\n' && options.crlfLines && (result.empty() || result.back() != '\r')) result.push_back('\r');
            result.push_back(static_cast<char>(c));
        } else if (!EncodeCp936(c, &result)) {
            return refuse(TextProblem::kNotInGbk, c, input.substr(i, length));
        }
        i += length;
        if (c == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    *out = std::move(result);
    return true;
}

bool CheckUtf8(std::string_view input, TextProblem* problem) {
    int64_t line = 1;
    int64_t column = 1;
    for (size_t i = 0; i < input.size();) {
        const Utf8Character u = DecodeUtf8(reinterpret_cast<const uint8_t*>(input.data() + i),
                                           static_cast<int32_t>(std::min<size_t>(input.size() - i, 4)));
        const size_t length = static_cast<size_t>(u.length);
        if (!u.valid || u.codePoint == 0) {
            problem->kind = u.valid ? TextProblem::kZero : TextProblem::kInvalidUtf8;
            problem->line = line;
            problem->column = column;
            problem->codePoint = 0;
            problem->bytes = std::string(input.substr(i, length));
            return false;
        }
        // A byte order mark stays in the letter but takes no column, as
        // editors show it.
        const bool byteOrderMark = i == 0 && u.codePoint == 0xFEFF;
        i += length;
        if (u.codePoint == '\n') {
            ++line;
            column = 1;
        } else if (!byteOrderMark) {
            ++column;
        }
    }
    return true;
}

std::string DescribeProblem(const TextProblem& p, bool showCharacter, bool suggestGbk) {
    std::string where = "line " + std::to_string(p.line) + ", column " + std::to_string(p.column) + ": ";
    if (!showCharacter) where = "character " + std::to_string(p.column) + ": ";
    std::string what;
    if (showCharacter && (p.kind == TextProblem::kNotInGbk || p.kind == TextProblem::kPrivateUse)) {
        what = CodePointText(p.codePoint) + " ";
        if (p.kind == TextProblem::kNotInGbk) {
            AppendUtf8(p.codePoint, &what);
        } else {
            what += "(private use)";
        }
        what += " ";
    }
    switch (p.kind) {
        case TextProblem::kInvalidUtf8:
            return where + "bytes that are not UTF-8" + (showCharacter ? " (" + Hex(p.bytes) + ")" : "") +
                   (suggestGbk ? "; give --encoding gbk for a GBK file" : "");
        case TextProblem::kInvalidGbk:
            return where + "bytes that are not GBK (code page 936)" + (showCharacter ? " (" + Hex(p.bytes) + ")" : "");
        case TextProblem::kNotInGbk:
            return where + what + "cannot be written in GBK (code page 936)";
        case TextProblem::kPrivateUse:
            return where + what + "is a private-use character, which looks different on every computer";
        case TextProblem::kZero:
            return where + "a zero character (U+0000) cannot be sealed";
        case TextProblem::kNone:
            break;
    }
    return where + "no problem";
}

std::string GbkToUtf8(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size() * 3 / 2);
    for (size_t i = 0; i < gbk.size();) {
        const size_t length = GbkLength(gbk, i);
        const uint8_t b = static_cast<uint8_t>(gbk[i]);
        char32_t c = b;
        if (b >= 0x80 && !DecodeCp936(gbk.substr(i, length), &c)) {
            // Only the lead byte is lost: a trail that is no trail byte may
            // be the next character.
            AppendUtf8(0xFFFD, &out);
            ++i;
            continue;
        }
        AppendUtf8(c, &out);
        i += length;
    }
    return out;
}

int64_t GbkCharacterCount(std::string_view gbk) {
    int64_t count = 0;
    for (size_t i = 0; i < gbk.size(); i += GbkLength(gbk, i)) ++count;
    return count;
}

}  // namespace vesperin::cli
