// The age header: every rejection named, one encoding accepted.
#include "strong/age_header.h"

#include <cstring>
#include <utility>

#include "strong/encoding.h"
#include "strong/hmac.h"
#include "strong/secrets.h"

namespace vesperin {
namespace {

constexpr char kVersionLine[] = "age-encryption.org/v1\n";
constexpr int32_t kColumnsPerLine = 64;
constexpr int32_t kBytesPerLine = 48;

// The next line of the header from `pos`: its bytes without the "\n".
// False when no "\n" ends it before the file does.
bool NextLine(BytesRef file, int32_t pos, BytesRef* line) {
    for (int32_t i = pos; i < file.n; ++i) {
        if (file.p[i] == '\n') {
            *line = BytesRef(file.p + pos, i - pos);
            return true;
        }
    }
    return false;
}

bool StartsWith(BytesRef line, const char* prefix) {
    const int32_t n = static_cast<int32_t>(std::strlen(prefix));
    return line.n >= n && std::memcmp(line.p, prefix, n) == 0;
}

// Splits "-> a b c" (after the prefix) into arguments of 33..126 bytes.
AgeHeaderProblem SplitArguments(BytesRef rest, AgeStanza* stanza) {
    stanza->argumentCount = 0;
    int32_t start = 0;
    for (int32_t i = 0; i <= rest.n; ++i) {
        if (i < rest.n && rest.p[i] != ' ') {
            if (rest.p[i] < 33 || rest.p[i] > 126) return AgeHeaderProblem::kBadArgument;
            continue;
        }
        if (i == start) return AgeHeaderProblem::kBadArgument;  // empty: two blanks, or a blank at an end
        if (stanza->argumentCount == kAgeMaxArguments) return AgeHeaderProblem::kTooManyArguments;
        stanza->arguments[stanza->argumentCount++] = BytesRef(rest.p + start, i - start);
        start = i + 1;
    }
    return AgeHeaderProblem::kNone;
}

// The body lines from `*pos`: full lines of 64 columns, then one shorter
// (possibly empty) line that ends the stanza. One pass finds the lines and
// another decodes them into one block, so the work is linear in the body,
// which may not exceed kAgeMaxBodyBytes.
AgeHeaderProblem ReadBody(BytesRef file, int32_t* pos, AgeStanza* stanza) {
    int32_t end = *pos;
    int32_t fullLines = 0;
    BytesRef line;
    for (;;) {
        if (!NextLine(file, end, &line)) return AgeHeaderProblem::kCutShort;
        if (line.n > kColumnsPerLine) return AgeHeaderProblem::kBadBody;
        end += line.n + 1;
        if (line.n < kColumnsPerLine) break;
        if (++fullLines > kAgeMaxBodyBytes / kBytesPerLine) return AgeHeaderProblem::kBodyTooLarge;
    }
    const int32_t lastBytes = line.n * 3 / 4;  // exact for every unpadded length base64 has
    const int32_t total = fullLines * kBytesPerLine + lastBytes;
    if (total > kAgeMaxBodyBytes) return AgeHeaderProblem::kBodyTooLarge;
    ByteSet body = ByteSet::Make(total);
    uint8_t* out = body.MutableData();
    for (int32_t i = 0; i <= fullLines; ++i) {
        NextLine(file, *pos, &line);
        const int32_t n = Base64Decode(line, false, out);
        // Full lines give 48 bytes; the last, shorter one fewer.
        if (n < 0 || (i < fullLines && n != kBytesPerLine) || (i == fullLines && n >= kBytesPerLine)) {
            return AgeHeaderProblem::kBadBody;
        }
        out += n;
        *pos += line.n + 1;
    }
    if (out - body.Data() != total) return AgeHeaderProblem::kBadBody;
    stanza->body = std::move(body);
    return AgeHeaderProblem::kNone;
}

AgeHeaderProblem ReadHeader(BytesRef file, AgeHeader* header) {
    const int32_t versionLength = static_cast<int32_t>(sizeof kVersionLine - 1);
    if (file.n < versionLength || std::memcmp(file.p, kVersionLine, versionLength) != 0) {
        return AgeHeaderProblem::kNotAgeVersion1;
    }
    int32_t pos = versionLength;
    for (;;) {
        BytesRef line;
        if (!NextLine(file, pos, &line)) return AgeHeaderProblem::kCutShort;
        if (StartsWith(line, "---")) {
            // "--- " and one MAC of 32 bytes: 43 unpadded characters.
            if (line.n != 4 + 43 || line.p[3] != ' ') return AgeHeaderProblem::kBadMacLine;
            if (Base64Decode(BytesRef(line.p + 4, 43), false, header->mac) != 32) {
                return AgeHeaderProblem::kBadMacLine;
            }
            header->macInputLength = pos + 3;
            header->payloadStart = pos + line.n + 1;
            return AgeHeaderProblem::kNone;
        }
        if (!StartsWith(line, "-> ")) return AgeHeaderProblem::kBadStanzaLine;
        if (header->stanzaCount == kAgeMaxStanzas) return AgeHeaderProblem::kTooManyStanzas;
        AgeStanza* stanza = &header->stanzas[header->stanzaCount++];
        const AgeHeaderProblem problem = SplitArguments(BytesRef(line.p + 3, line.n - 3), stanza);
        if (problem != AgeHeaderProblem::kNone) return problem;
        pos += line.n + 1;
        const AgeHeaderProblem bodyProblem = ReadBody(file, &pos, stanza);
        if (bodyProblem != AgeHeaderProblem::kNone) return bodyProblem;
    }
}

// The header MAC under a file key: HMAC-SHA-256 keyed with
// HKDF(file key, salt "", "header") over the header through "---".
void AgeHeaderMac(const uint8_t fileKey[kAgeFileKeyBytes], BytesRef macInput, uint8_t mac[32]) {
    uint8_t key[32];
    Hkdf(BytesRef(fileKey, kAgeFileKeyBytes), BytesRef(), TextBytes("header"), key, 32);
    HmacSha256Of(BytesRef(key, 32), macInput, mac);
    WipeBytes(key, 32);
}

// The characters a stanza takes in the header: "-> ", its line, "\n", and
// its body in lines of 64 columns, the last one short (maybe empty).
int32_t StanzaChars(const AgeStanzaToWrite& stanza) {
    const int32_t bodyChars = Base64Length(stanza.body.n, false);
    return 3 + stanza.line.n + 1 + bodyChars + bodyChars / kColumnsPerLine + 1;
}

// Where the next argument of a stanza line goes, after its space.
char* NextArgument(AgeStanzaLine* line) {
    line->text[line->length++] = ' ';
    return reinterpret_cast<char*>(line->text + line->length);
}

}  // namespace

void ReadAgeHeader(BytesRef file, AgeHeader* header) {
    header->stanzaCount = 0;
    header->macInputLength = 0;
    header->payloadStart = 0;
    header->problem = ReadHeader(file, header);
    if (header->problem != AgeHeaderProblem::kNone) {
        for (int32_t i = 0; i < header->stanzaCount; ++i) header->stanzas[i].body = ByteSet();
        header->stanzaCount = 0;
    }
}

bool StartsAsAgeFile(BytesRef file) { return StartsWith(file, "age-encryption.org/"); }

bool IsAgeVersion1(BytesRef file) { return StartsWith(file, kVersionLine); }

bool IsStanzaType(const AgeStanza& stanza, const char* type) {
    const int32_t n = static_cast<int32_t>(std::strlen(type));
    return stanza.argumentCount > 0 && stanza.arguments[0].n == n && std::memcmp(stanza.arguments[0].p, type, n) == 0;
}

bool AgeHeaderMacMatches(const AgeHeader& header, BytesRef file, const uint8_t fileKey[kAgeFileKeyBytes]) {
    if (header.problem != AgeHeaderProblem::kNone || header.macInputLength > file.n) return false;
    uint8_t mac[32];
    AgeHeaderMac(fileKey, BytesRef(file.p, header.macInputLength), mac);
    return SameSecretBytes(mac, header.mac, 32);
}

void StartStanzaLine(AgeStanzaLine* line, const char* type) {
    line->length = static_cast<int32_t>(std::strlen(type));
    std::memcpy(line->text, type, static_cast<size_t>(line->length));
}

void AddDecimalArgument(AgeStanzaLine* line, uint64_t value) {
    char* at = NextArgument(line);
    line->length += WriteDecimal(value, at);
}

void AddBase64Argument(AgeStanzaLine* line, BytesRef bytes) {
    Base64Encode(bytes, false, NextArgument(line));
    line->length += Base64Length(bytes.n, false);
}

void AddHexArgument(AgeStanzaLine* line, BytesRef bytes) {
    HexEncode(bytes.p, bytes.n, NextArgument(line));
    line->length += 2 * bytes.n;
}

ByteSet WriteAgeHeader(const AgeStanzaToWrite* stanzas, int32_t count, const uint8_t fileKey[kAgeFileKeyBytes]) {
    if (count < 1 || count > kAgeMaxStanzas) return ByteSet();
    const int32_t versionLength = static_cast<int32_t>(sizeof kVersionLine - 1);
    int32_t macInputLength = versionLength + 3;  // the version line and "---"
    for (int32_t i = 0; i < count; ++i) macInputLength += StanzaChars(stanzas[i]);
    ByteSet header = ByteSet::Make(macInputLength + 1 + 43 + 1);
    uint8_t* out = header.MutableData();
    std::memcpy(out, kVersionLine, versionLength);
    out += versionLength;
    for (int32_t i = 0; i < count; ++i) {
        const BytesRef line = stanzas[i].line;
        std::memcpy(out, "-> ", 3);
        if (line.n > 0) std::memcpy(out + 3, line.p, static_cast<size_t>(line.n));
        out += 3 + line.n;
        *out++ = '\n';
        // 48 bytes are 64 columns: each line is the encoding of its own
        // bytes, the last one of fewer than 48 (maybe none).
        const BytesRef body = stanzas[i].body;
        for (int32_t done = 0; done <= body.n; done += kBytesPerLine) {
            const int32_t n = body.n - done < kBytesPerLine ? body.n - done : kBytesPerLine;
            Base64Encode(BytesRef(body.p + done, n), false, reinterpret_cast<char*>(out));
            out += Base64Length(n, false);
            *out++ = '\n';
        }
    }
    std::memcpy(out, "---", 3);
    uint8_t mac[32];
    AgeHeaderMac(fileKey, BytesRef(header.Data(), macInputLength), mac);
    out += 3;
    *out++ = ' ';
    Base64Encode(BytesRef(mac, 32), false, reinterpret_cast<char*>(out));
    out[43] = '\n';
    return header;
}

}  // namespace vesperin
