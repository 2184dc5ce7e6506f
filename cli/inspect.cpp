#include "cli/inspect.h"

#include "cli/exit_codes.h"
#include "cli/gbk_text.h"
#include "cli/sha256.h"
#include "seal/cipher.h"
#include "seal/sealing.h"
#include "seal/sealfile.h"
#include "seal/unlock.h"

namespace vesperin::cli {
namespace {

constexpr char kHeaderEnd[] = "@BBB";
constexpr int32_t kMarkerLength = 4;
constexpr int32_t kSaltLength = 4;

bool IsUpperHex(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

uint32_t Read32(BytesRef b, int32_t at) {
    return uint32_t{b.p[at]} | uint32_t{b.p[at + 1]} << 8 | uint32_t{b.p[at + 2]} << 16 | uint32_t{b.p[at + 3]} << 24;
}

std::string ViewStr(BytesRef b) {
    return b.n > 0 ? std::string(reinterpret_cast<const char*>(b.p), static_cast<size_t>(b.n)) : std::string();
}

// The deciphered text of a cipher of the written form, and whether every
// pair gave a byte (the reader drops zero bytes, the writer never makes one).
Text DecipherWhole(BytesRef cipher, bool* whole) {
    Text plain = DecipherText(BytesToText(cipher), kCipherKey);
    *whole = TextLength(plain) == (cipher.n - kSaltLength) / 2;
    return plain;
}

}  // namespace

bool IsWrittenCipher(BytesRef cipher) {
    if (cipher.n < kSaltLength || (cipher.n - kSaltLength) % 2 != 0) return false;
    for (int32_t i = 0; i < cipher.n; ++i) {
        if (!IsUpperHex(cipher.p[i])) return false;
    }
    return true;
}

bool IsWindowsExecutable(BytesRef head) {
    if (head.n < 0x40 || head.p[0] != 'M' || head.p[1] != 'Z') return false;
    const uint32_t pe = Read32(head, 0x3C);
    if (pe > static_cast<uint32_t>(head.n) - 4) return false;
    const int32_t at = static_cast<int32_t>(pe);
    return head.p[at] == 'P' && head.p[at + 1] == 'E' && head.p[at + 2] == 0 && head.p[at + 3] == 0;
}

InspectReport InspectSealedFile(BytesRef file, BytesRef viewerImage) {
    InspectReport r;
    r.fileSize = file.n;
    if (file.n == 0) {
        r.problems.push_back("the file is empty: not a sealed file");
        return r;
    }

    // The head, as the viewer's reading rules see it: everything before the
    // first "@AAA".
    const ByteSet open = PayloadOpenMarker();
    const ByteSet close = PayloadCloseMarker();
    const int32_t openAt = FindBytes(file, open);
    r.headSize = openAt >= 1 ? openAt - 1 : file.n;
    const BytesRef head(file.p, static_cast<int32_t>(r.headSize));
    if (r.headSize > 0) {
        r.headIsExecutable = IsWindowsExecutable(head);
        r.viewer = SameBytes(head, viewerImage) ? ViewerBuild::kThisBuild : ViewerBuild::kUnknown;
        r.headSha256 = Sha256Hex(head.p, static_cast<size_t>(head.n));
    }
    if (!r.headIsExecutable) r.problems.push_back("the file does not start with a Windows program");
    if (openAt < 1) {
        r.problems.push_back("no \"@AAA\" marker: not a sealed file");
        return r;
    }

    const int32_t bodyStart = openAt + kMarkerLength;
    const int32_t closeAt = FindBytes(file, close, bodyStart);
    ByteSet body;
    if (closeAt < 1) {
        // The viewer would read an empty payload; the rest is still looked
        // at so the report can say what else is there.
        r.problems.push_back("the closing \"@###\" marker is missing: the file is cut short or damaged");
        body = BytesMid(file, bodyStart, file.n - bodyStart + 1);
    } else {
        body = TakePayloadBody(file);
        const int64_t after = int64_t{file.n} - (int64_t{closeAt} + kMarkerLength - 1);
        if (after > 0) {
            r.notes.push_back(std::to_string(after) + " bytes after the closing marker (the viewer ignores them)");
        }
    }

    const int32_t headerEndAt = FindBytes(body, TextBytes(kHeaderEnd));
    if (headerEndAt < 1) {
        r.problems.push_back("the \"@BBB\" marker between header and letter is missing");
        return r;
    }

    // The header: "|password----stamp|", enciphered.
    const ByteSet headerCipher = TakeHeaderCipher(body);
    if (!IsWrittenCipher(headerCipher)) {
        r.problems.push_back("the header cipher is not 4 salt characters and hex pairs");
    } else {
        bool whole = false;
        const Text header = DecipherWhole(headerCipher, &whole);
        const SealHeaderParts parts = SplitSealHeader(header);
        const std::string stored = ViewStr(parts.storedPassword);
        const std::string stamp = ViewStr(parts.unlockStamp);
        const std::string expected = "|" + stored + "----" + stamp + "|";
        if (!whole || stored.empty() || expected != header.c_str()) {
            r.problems.push_back("the header is not of the form |password----stamp|");
        } else {
            r.passwordKnown = true;
            r.passwordSet = stored != kNoPasswordMark;
            DateTime moment = 0.0;
            if (!TryTextToDateTime(stamp.c_str(), &moment)) {
                // Not shown: a stamp that does not convert may hold anything,
                // even part of a password that was cut at a "----".
                r.problems.push_back("the opening stamp does not convert to a date");
            } else {
                const DateTimeFields f = DecomposeDateTime(moment);
                r.opensKnown = true;
                r.stampGbk = stamp;
                r.opensViewerClock = CivilTime{f.year, f.month, f.day, f.hour, f.minute, f.second};
                r.opensUtcSeconds = SecondsFromCivil(r.opensViewerClock) - kViewerClockOffsetSeconds;
            }
        }
    }

    // The letter: everything after "@BBB" up to the payload's end.
    const ByteSet messageCipher = TakeMessageCipher(body);
    const int32_t messageLength = body.Length() - (headerEndAt + kMarkerLength - 1);
    if (!IsWrittenCipher(messageCipher) || messageCipher.Length() != messageLength) {
        r.problems.push_back("the letter's cipher is not 4 salt characters and hex pairs");
    } else {
        bool whole = false;
        const Text letter = DecipherWhole(messageCipher, &whole);
        if (!whole) {
            r.problems.push_back("the letter's cipher holds a zero byte, which the viewer drops");
        } else {
            r.letterKnown = true;
            r.letterBytes = TextLength(letter);
            r.letterCharacters = GbkCharacterCount(letter.c_str());
        }
    }
    return r;
}

bool IsDueBy(const InspectReport& report, int64_t nowUtcSeconds) {
    if (!report.opensKnown) return false;
    // The viewer's own decision, with this computer's clock standing in for
    // the time server: the server's GMT plus 8 hours against the stamp.
    const CivilTime now = CivilFromSeconds(nowUtcSeconds);
    const DateTime utc = ComposeDateTime(now.year, now.month, now.day, now.hour, now.minute, now.second);
    return IsUnlockDue(report.stampGbk.c_str(), ViewerClockFromUtc(utc));
}

int InspectExitCode(const InspectReport& report, int64_t nowUtcSeconds) {
    if (!report.Whole()) return kExitDamaged;
    return IsDueBy(report, nowUtcSeconds) ? kExitOk : kExitNotYet;
}

}  // namespace vesperin::cli
