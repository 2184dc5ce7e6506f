/*
 * Writes one flat JSON object as text. JsonString escapes quotes, backslashes and control bytes,
 * and keeps only well-formed UTF-8, checking each sequence with Utf8Length. Every Add overload
 * turns its value into JSON text and passes it to Raw, which appends "key": value to body_ with ",
 * " between entries. Text wraps body_ in braces and a line break, so entries appear in call order,
 * and a key added twice appears twice.
 */
#include "cli/json.h"

#include <cstdio>

namespace vesperin::cli {
namespace {

// The length of the UTF-8 sequence at s[i], or 0 when it is none (overlong
// forms and surrogates count as none).
size_t Utf8Length(const std::string& s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t b0 = b(i);
    size_t n;
    if (b0 < 0x80) return 1;
    // The lead bytes C0, C1 and F5..FF never start a valid sequence, since C0 and C1 could only
    // encode overlong forms. They fall to the final else and give 0.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string counts as none, so a trailing "\xE2\x82" gives 0
    // here.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    }
    // Only the second byte can reveal these cases, which the continuation-byte check above lets
    // through. For example, "\xED\xA0\x80" (U+D800) gives 0.
    if (b0 == 0xE0 && b(i + 1) < 0xA0) return 0;   // overlong
    if (b0 == 0xED && b(i + 1) >= 0xA0) return 0;  // surrogate
    if (b0 == 0xF0 && b(i + 1) < 0x90) return 0;   // overlong
    if (b0 == 0xF4 && b(i + 1) >= 0x90) return 0;  // past U+10FFFF
    return n;
}

}  // namespace

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = static_cast<uint8_t>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
            out += buffer;
            ++i;
        } else {
            const size_t n = Utf8Length(s, i);
            // Only one byte is replaced before the scan resumes at the next byte. A trailing
            // "\xE2\x82" therefore gives two U+FFFD, because 0x82 alone is no lead byte.
            if (n == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out.append(s, i, n);
                i += n;
            }
        }
    }
    return out + "\"";
}

JsonObject& JsonObject::Raw(const std::string& key, const std::string& json) {
    // The separator is written only when an entry already exists, so the first entry has no
    // leading comma.
    body_ += (body_.empty() ? "" : ", ") + JsonString(key) + ": " + json;
    return *this;
}

JsonObject& JsonObject::Add(const std::string& key, const std::string& value) { return Raw(key, JsonString(value)); }
// Without this overload, a string literal would pick the bool overload, since a pointer-to-bool
// conversion beats the user-defined conversion to std::string.
JsonObject& JsonObject::Add(const std::string& key, const char* value) { return Raw(key, JsonString(value)); }
JsonObject& JsonObject::Add(const std::string& key, int64_t value) { return Raw(key, std::to_string(value)); }
JsonObject& JsonObject::Add(const std::string& key, bool value) { return Raw(key, value ? "true" : "false"); }
JsonObject& JsonObject::AddNull(const std::string& key) { return Raw(key, "null"); }

JsonObject& JsonObject::Add(const std::string& key, const std::vector<std::string>& values) {
    std::string list = "[";
    // An array holding only strings, each escaped; an empty vector gives [].
    for (size_t i = 0; i < values.size(); ++i) list += (i ? ", " : "") + JsonString(values[i]);
    return Raw(key, list + "]");
}

std::string JsonObject::Text() const { return "{" + body_ + "}\n"; }

}  // namespace vesperin::cli
