// The strong sealed file's writer and reader: one place knows the layout.
#include "strong/strong_file.h"

#include <cstring>

#include "strong/encoding.h"
#include "strong/little_endian.h"

namespace vesperin {
namespace {

constexpr char kMagic[] = "VSPSTRG1";
constexpr char kVersion[] = "2";
constexpr char kFilesVersion[] = "3";  // a letter with files: "files zip" after the password line
constexpr char kQuicknetOnlyVersion[] = "1";

// The tail's lines one after another; each must end in LF.
struct Lines {
    BytesRef rest;
};

// The next line if it is "<key> <value>": the value. False otherwise, and
// at the end.
bool TakeLine(Lines* lines, const char* key, BytesRef* value) {
    const int32_t keyLength = static_cast<int32_t>(std::strlen(key));
    const BytesRef r = lines->rest;
    if (r.n < keyLength + 1 || std::memcmp(r.p, key, keyLength) != 0 || r.p[keyLength] != ' ') return false;
    for (int32_t i = keyLength + 1; i < r.n; ++i) {
        if (r.p[i] == '\n') {
            *value = BytesRef(r.p + keyLength + 1, i - keyLength - 1);
            lines->rest = BytesRef(r.p + i + 1, r.n - i - 1);
            return true;
        }
    }
    return false;
}

// The next line if it is "files zip" (the writer's PutLine spells it): true
// and past it. Compared in code, as LooksLikeRecipient is: the viewer's
// read-only data has no room to spare.
bool TakeFilesLine(Lines* lines) {
    const BytesRef r = lines->rest;
    if (r.n < 10 || Load32(r.p) != 0x656C6966 || Load32(r.p + 4) != 0x697A2073 || r.p[8] != 'p' || r.p[9] != '\n') {
        return false;  // "file", "s zi", "p", LF
    }
    lines->rest = BytesRef(r.p + 10, r.n - 10);
    return true;
}

bool IsPrintable(uint8_t c) { return c >= 0x21 && c <= 0x7e; }

// The form of an X25519 recipient: "age1" and 58 lower-case Bech32
// characters. Its checksum is the business of those that decode it (the
// command line, the page); a viewer needs only the form.
bool LooksLikeRecipient(BytesRef text) {
    // The prefix compared in code: the viewer's read-only data has no room to spare.
    if (text.n != kX25519RecipientChars || text.p[0] != 'a' || text.p[1] != 'g' || text.p[2] != 'e' ||
        text.p[3] != '1') {
        return false;
    }
    for (int32_t i = 4; i < text.n; ++i) {
        const uint8_t c = text.p[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) || c == 'b' || c == 'i' || c == 'o' || c == '1') {
            return false;
        }
    }
    return true;
}

bool IsHostByte(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

StrongFileProblem ReadTail(BytesRef tail, StrongTail* out) {
    Lines lines{tail};
    BytesRef v;
    if (!TakeLine(&lines, "vesperin-strong", &v)) return StrongFileProblem::kNotStrongTail;
    const bool quicknetOnly = SameBytes(v, TextBytes(kQuicknetOnlyVersion));
    out->files = v.n == 1 && v.p[0] == kFilesVersion[0];  // compared in code, as TakeFilesLine
    if (!quicknetOnly && !out->files && !SameBytes(v, TextBytes(kVersion))) {
        uint64_t number = 0;
        return ReadDecimal(v, &number) ? StrongFileProblem::kNewerVersion : StrongFileProblem::kNotStrongTail;
    }
    if (!TakeLine(&lines, "scheme", &v) || !SameBytes(v, TextBytes(kChainScheme))) return StrongFileProblem::kOtherScheme;
    if (!TakeLine(&lines, "chain", &v) || !HexDecode(v, out->chain.hash, kChainHashBytes)) {
        return StrongFileProblem::kBadChainHash;
    }
    if (!TakeLine(&lines, "public-key", &v) || !HexDecode(v, out->chain.publicKey, kG2Bytes) ||
        !IsG2PublicKey(out->chain.publicKey)) {
        return StrongFileProblem::kBadPublicKey;
    }
    uint64_t number = 0;
    if (!TakeLine(&lines, "genesis", &v) || !ReadDecimal(v, &number) || number < 1 ||
        number > static_cast<uint64_t>(kLatestRoundTime)) {
        return StrongFileProblem::kBadGenesis;
    }
    out->chain.genesis = static_cast<int64_t>(number);
    if (!TakeLine(&lines, "period", &v) || !ReadDecimal(v, &number) || number < 1 || number > kMaxPeriod) {
        return StrongFileProblem::kBadPeriod;
    }
    out->chain.period = static_cast<int32_t>(number);
    if (!quicknetOnly) {
        if (!TakeLine(&lines, "group-hash", &v) || !HexDecode(v, out->chain.groupHash, kGroupHashBytes)) {
            return StrongFileProblem::kBadGroupHash;
        }
        if (!TakeLine(&lines, "beacon-id", &v) || !IsBeaconId(v)) return StrongFileProblem::kBadBeaconId;
        std::memcpy(out->chain.beaconId, v.p, static_cast<size_t>(v.n));
        out->chain.beaconIdLength = v.n;
        if (!IsProvenChain(out->chain)) return StrongFileProblem::kChainNotProven;
    }
    if (!TakeLine(&lines, "password", &v)) return StrongFileProblem::kBadPasswordLine;
    if (SameBytes(v, TextBytes("scrypt"))) {
        out->password = true;
    } else if (SameBytes(v, TextBytes("none"))) {
        out->password = false;
    } else {
        return StrongFileProblem::kBadPasswordLine;
    }
    if (TakeFilesLine(&lines) != out->files) return StrongFileProblem::kUnknownLine;
    out->recovery = BytesRef();
    if (TakeLine(&lines, "recovery", &v)) {
        if (!LooksLikeRecipient(v)) return StrongFileProblem::kBadRecoveryLine;
        out->recovery = v;
    }
    out->relayCount = 0;
    while (TakeLine(&lines, "relay", &v)) {
        if (out->relayCount == kMaxRelays) return StrongFileProblem::kTooManyRelays;
        if (!IsRelayUrl(v)) return StrongFileProblem::kBadRelay;
        out->relays[out->relayCount++] = v;
    }
    if (out->relayCount == 0) return StrongFileProblem::kNoRelay;
    if (lines.rest.n != 0) return StrongFileProblem::kUnknownLine;
    return quicknetOnly ? StrongFileProblem::kEarlierVersion : StrongFileProblem::kNone;
}

// Appends "<key> <value>\n".
void PutLine(uint8_t** out, const char* key, const char* value, int32_t valueLength) {
    const int32_t keyLength = static_cast<int32_t>(std::strlen(key));
    std::memcpy(*out, key, keyLength);
    (*out)[keyLength] = ' ';
    std::memcpy(*out + keyLength + 1, value, valueLength);
    (*out)[keyLength + 1 + valueLength] = '\n';
    *out += keyLength + valueLength + 2;
}

}  // namespace

bool IsRelayUrl(BytesRef url) {
    if (url.n > kMaxRelayBytes) return false;
    int32_t pos;
    if (url.n >= 7 && std::memcmp(url.p, "http://", 7) == 0) {
        pos = 7;
    } else if (url.n >= 8 && std::memcmp(url.p, "https://", 8) == 0) {
        pos = 8;
    } else {
        return false;
    }
    const int32_t hostStart = pos;
    if (pos < url.n && url.p[pos] == '[') {  // an IPv6 literal
        while (pos < url.n && url.p[pos] != ']') {
            const uint8_t c = url.p[pos];
            if (pos > hostStart && !(c == ':' || c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                                     (c >= 'A' && c <= 'F'))) {
                return false;
            }
            ++pos;
        }
        if (pos == url.n || pos == hostStart + 1) return false;
        ++pos;
    } else {
        while (pos < url.n && IsHostByte(url.p[pos])) ++pos;
        if (pos == hostStart) return false;
    }
    if (pos < url.n && url.p[pos] == ':') {
        const int32_t portStart = ++pos;
        uint32_t port = 0;
        while (pos < url.n && url.p[pos] >= '0' && url.p[pos] <= '9' && pos - portStart < 5) {
            port = port * 10 + (url.p[pos++] - '0');
        }
        if (pos == portStart || port < 1 || port > 65535) return false;
    }
    if (pos < url.n && url.p[pos] != '/') return false;
    for (; pos < url.n; ++pos) {
        const uint8_t c = url.p[pos];
        if (!IsPrintable(c) || c == '?' || c == '#' || c == '@' || c == '\\') return false;
    }
    return url.p[url.n - 1] != '/';
}

bool HasStrongFooter(BytesRef file) {
    const int32_t magicLength = static_cast<int32_t>(sizeof kMagic - 1);
    return file.n >= kStrongFooterBytes && std::memcmp(file.p + file.n - magicLength, kMagic, magicLength) == 0;
}

void ReadStrongFile(BytesRef file, StrongFile* strong) {
    *strong = StrongFile{};
    if (!HasStrongFooter(file)) {
        strong->problem = StrongFileProblem::kNoFooter;
        return;
    }
    const uint8_t* footer = file.p + file.n - kStrongFooterBytes;
    const uint64_t ageLength = Load32(footer);
    const uint64_t tailLength = Load32(footer + 4);
    const uint64_t before = static_cast<uint64_t>(file.n - kStrongFooterBytes);
    if (ageLength == 0 || tailLength == 0 || ageLength + tailLength > before) {
        strong->problem = StrongFileProblem::kLengthsDoNotFit;
        return;
    }
    const int32_t tailStart = static_cast<int32_t>(before - tailLength);
    const int32_t ageStart = static_cast<int32_t>(tailStart - ageLength);
    if (ageStart < kMinViewerImageBytes || file.p[0] != 'M' || file.p[1] != 'Z') {
        strong->problem = StrongFileProblem::kNoViewerImage;
        return;
    }
    strong->viewerImage = BytesRef(file.p, ageStart);
    strong->ageFile = BytesRef(file.p + ageStart, static_cast<int32_t>(ageLength));
    strong->problem = ReadTail(BytesRef(file.p + tailStart, static_cast<int32_t>(tailLength)), &strong->tail);
}

void BelieveEarlierVersion(StrongFile* strong) {
    if (strong->problem != StrongFileProblem::kEarlierVersion) return;
    // What the proof needs is not in a version 1 tail: only quicknet is believed.
    const ChainInfo quicknet = QuicknetChain();
    ChainInfo& chain = strong->tail.chain;
    std::memcpy(chain.groupHash, quicknet.groupHash, kGroupHashBytes);
    std::memcpy(chain.beaconId, quicknet.beaconId, static_cast<size_t>(quicknet.beaconIdLength));
    chain.beaconIdLength = quicknet.beaconIdLength;
    strong->problem = SameChain(chain, quicknet) ? StrongFileProblem::kNone : StrongFileProblem::kChainNotProven;
}

ByteSet AssembleStrongFileAround(BytesRef viewerImage, int32_t ageLength, const StrongTail& tail) {
    if (tail.relayCount < 1 || tail.relayCount > kMaxRelays || !IsProvenChain(tail.chain) ||
        !IsG2PublicKey(tail.chain.publicKey) || (tail.recovery.n > 0 && !LooksLikeRecipient(tail.recovery))) {
        return ByteSet();
    }
    int32_t relayBytes = 0;
    for (int32_t i = 0; i < tail.relayCount; ++i) {
        if (!IsRelayUrl(tail.relays[i])) return ByteSet();
        relayBytes += 6 + tail.relays[i].n + 1;
    }
    char hex[2 * kG2Bytes];
    char decimal[20];
    // Longest fixed part: the eleven lines before the relays, under 800 bytes.
    ByteSet text = ByteSet::Make(832 + relayBytes);
    uint8_t* out = text.MutableData();
    PutLine(&out, "vesperin-strong", tail.files ? kFilesVersion : kVersion, 1);
    PutLine(&out, "scheme", kChainScheme, static_cast<int32_t>(sizeof kChainScheme - 1));
    HexEncode(tail.chain.hash, kChainHashBytes, hex);
    PutLine(&out, "chain", hex, 2 * kChainHashBytes);
    HexEncode(tail.chain.publicKey, kG2Bytes, hex);
    PutLine(&out, "public-key", hex, 2 * kG2Bytes);
    PutLine(&out, "genesis", decimal, WriteDecimal(static_cast<uint64_t>(tail.chain.genesis), decimal));
    PutLine(&out, "period", decimal, WriteDecimal(static_cast<uint64_t>(tail.chain.period), decimal));
    HexEncode(tail.chain.groupHash, kGroupHashBytes, hex);
    PutLine(&out, "group-hash", hex, 2 * kGroupHashBytes);
    PutLine(&out, "beacon-id", tail.chain.beaconId, tail.chain.beaconIdLength);
    PutLine(&out, "password", tail.password ? "scrypt" : "none", tail.password ? 6 : 4);
    if (tail.files) PutLine(&out, "files", "zip", 3);
    if (tail.recovery.n > 0) {
        PutLine(&out, "recovery", reinterpret_cast<const char*>(tail.recovery.p), tail.recovery.n);
    }
    for (int32_t i = 0; i < tail.relayCount; ++i) {
        PutLine(&out, "relay", reinterpret_cast<const char*>(tail.relays[i].p), tail.relays[i].n);
    }
    const int32_t tailLength = static_cast<int32_t>(out - text.Data());
    uint8_t footer[kStrongFooterBytes];
    Store32(footer, static_cast<uint32_t>(ageLength));
    Store32(footer + 4, static_cast<uint32_t>(tailLength));
    std::memcpy(footer + 8, kMagic, 8);
    const int64_t total = int64_t{viewerImage.n} + ageLength + tailLength + kStrongFooterBytes;
    if (ageLength < 0 || total > INT32_MAX) return ByteSet();
    ByteSet file = ByteSet::Make(static_cast<int32_t>(total));
    uint8_t* p = file.MutableData();
    std::memcpy(p, viewerImage.p, viewerImage.n);
    p += viewerImage.n + ageLength;  // the age file's room, zeros for now
    std::memcpy(p, text.Data(), tailLength);
    std::memcpy(p + tailLength, footer, kStrongFooterBytes);
    return file;
}

ByteSet AssembleStrongFile(BytesRef viewerImage, BytesRef ageFile, const StrongTail& tail) {
    ByteSet file = AssembleStrongFileAround(viewerImage, ageFile.n, tail);
    if (file.Length() > 0 && ageFile.n > 0) std::memcpy(file.MutableData() + viewerImage.n, ageFile.p, ageFile.n);
    return file;
}

}  // namespace vesperin
