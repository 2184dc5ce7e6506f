// `inspect` on whole, foreign and damaged files: what it finds, what it
// never shows, and the exit code it chooses.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>

#include "cli/command_table.h"
#include "cli/inspect.h"
#include "seal/cipher.h"
#include "seal/inspection.h"
#include "seal/sealfile.h"
#include "strong/age_x25519.h"
#include "strong/strong_seal.h"
#include "tests/support/byte_views.h"
#include "tests/support/fake_executable.h"

namespace vesperin::cli {
namespace {

// Hex escapes run on over every following hex digit, so each digit after an escape starts a new
// literal; "\xEA" "5" stays two bytes, where "\xEA5" would be a single escape.
constexpr char kStamp[] = "2013\xC4\xEA" "5\xD4\xC2" "1\xC8\xD5" "14\xCA\xB1" "5\xB7\xD6" "9\xC3\xEB";  // 2013年5月1日14时5分9秒
// The counts differ because the six high bytes pair into three two-byte characters, while CR, LF,
// a and b are one byte and one character each: 6 + 4 = 10 bytes, 3 + 4 = 7 characters.
constexpr char kLetter[] = "\xC7\xD7\xB0\xAE\xB5\xC4\r\nab";  // 亲爱的\r\nab: 10 bytes, 7 characters
// The outputs are checked never to contain this password; only whether one is set may appear.
const std::string kPassword = "Secret pw";

// A fixed salt gives the same cipher text on every run, so the cases below can find and replace
// pieces of it; the salt leads the result as four upper-case hex digits, which the lower-case case
// swaps for "1a00".
std::string Cipher(const std::string& plain, int32_t salt = 0x1A00) {
    return EncipherTextWithSalt(plain.c_str(), kCipherKey, salt).c_str();
}

// image + "@AAA" + header cipher + "@BBB" + letter cipher + "@###"
std::string Sealed(const std::string& image, const std::string& headerCipher, const std::string& letterCipher) {
    // Assembling by hand, not through the core's builder, lets the cases plant markers, ciphers
    // and heads that the builder would never write.
    return image + "@AAA" + headerCipher + "@BBB" + letterCipher + "@###";
}

// Returns the plain, unenciphered header; the refusals below show its form as |password----stamp|.
std::string Header(const std::string& password, const std::string& stamp) {
    return BuildSealHeader(password.c_str(), stamp.c_str()).c_str();
}

// The one fake image is both the head of every file built by Good and the known viewer handed to
// InspectFile, so those files report the viewer as this build.
class Inspect : public ::testing::Test {
protected:
    const std::string image = FakeExecutable('v');
    // Built by the core itself, then copied out of the ByteSet into a std::string so tests can
    // cut, append and compare with string operations.
    std::string Good(const std::string& password = kPassword) const {
        const ByteSet file = BuildSealedFile(Bytes(image), Header(password, kStamp).c_str(), kLetter);
        return std::string(reinterpret_cast<const char*>(file.Data()), static_cast<size_t>(file.Length()));
    }
    InspectReport Of(const std::string& file) const { return InspectFile(Bytes(file), Bytes(image)); }
};

TEST_F(Inspect, WholeSealFromTheCore) {
    const std::string file = Good();
    const InspectReport r = Of(file);
    // On failure the first problem is printed, naming what the inspector stumbled on.
    EXPECT_TRUE(r.Whole()) << (r.problems.empty() ? "" : r.problems[0]);
    EXPECT_TRUE(r.notes.empty());
    EXPECT_EQ(r.fileSize, static_cast<int64_t>(file.size()));
    EXPECT_EQ(r.headSize, static_cast<int64_t>(image.size()));
    EXPECT_TRUE(r.headIsExecutable);
    EXPECT_EQ(r.viewer, ViewerBuild::kThisBuild);
    EXPECT_TRUE(r.passwordKnown);
    EXPECT_TRUE(r.passwordSet);
    ASSERT_TRUE(r.opensKnown);
    EXPECT_EQ(r.stampGbk, kStamp);
    // The stamp's 14:05:09 lands on 06:05:09 UTC, eight hours earlier, because the stamp is read
    // on the viewer's UTC+8 clock, which the JSON shows as +08:00.
    EXPECT_EQ(r.opensUtcSeconds, SecondsFromFields(DateTimeFields{2013, 5, 1, 6, 5, 9}));
    EXPECT_TRUE(r.letterKnown);
    EXPECT_EQ(r.letterBytes, 10);
    EXPECT_EQ(r.letterCharacters, 7);

    // An empty password still makes a whole seal; only passwordSet turns false.
    const InspectReport none = Of(Good(""));
    EXPECT_TRUE(none.Whole());
    EXPECT_FALSE(none.passwordSet);
}

TEST_F(Inspect, ExitCodeAroundTheOpeningMoment) {
    const int64_t opens = SecondsFromFields(DateTimeFields{2013, 5, 1, 6, 5, 9});
    const InspectReport whole = Of(Good());
    // Dropping the last four bytes removes exactly the closing "@###" marker.
    const InspectReport damaged = Of(Good().substr(0, Good().size() - 4));
    // The opening moment itself counts as due and one second earlier as not yet, while a damaged
    // file gives kExitDamaged whatever the clock says, before or after the opening.
    const struct {
        const char* name;
        // A reference is enough: both reports live until the end of the test, longer than this
        // array.
        const InspectReport& report;
        int64_t now;
        int code;
    } cases[] = {
        {"at the moment", whole, opens, kExitOk},
        {"a second before", whole, opens - 1, kExitNotYet},
        {"long after", whole, opens + 86400 * 365, kExitOk},
        {"damaged, due or not", damaged, opens + 86400, kExitDamaged},
        {"damaged, early", damaged, opens - 86400, kExitDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InspectExitCode(c.report, c.now), c.code);
    }
}

TEST_F(Inspect, DamagedAndForeignFiles) {
    const std::string good = Good();
    const std::string header = Cipher(Header(kPassword, kStamp));
    // The letter's 0x7FFF salt is also what the "7FF" case cuts short, leaving three of its four
    // salt digits.
    const std::string letter = Cipher(kLetter, 0x7FFF);
    // Changed from a whole seal with fixed salts: a random letter salt that
    // starts with "B" would make a cut "@BB" read as "@BBB" again.
    auto replaced = [&](const std::string& what, const std::string& with) {
        std::string s = Sealed(image, header, letter);
        // find takes the first occurrence of the text, and the copy is returned with that
        // occurrence replaced.
        const size_t at = s.find(what);
        return s.replace(at, what.size(), with);
    };
    // A letter cipher whose first pair deciphers to a zero byte, which the
    // viewer drops: the mask of byte 1 is the pair of "\x01" xor 1.
    std::string zeroPair = Cipher("\x01", 0x7FFF);
    // The four salt digits come first, so characters 4 and 5 are the pair for byte 1; its value
    // xor 1 gives the mask for that position.
    const int mask = std::stoi(zeroPair.substr(4, 2), nullptr, 16) ^ 1;
    char hex[3];
    // "%02X" writes exactly two upper-case hex digits, matching the cipher's case; the third char
    // holds the terminating NUL.
    std::snprintf(hex, sizeof hex, "%02X", mask);
    // Putting the mask itself in place of the pair makes it decipher to mask xor mask, which is
    // zero: if the pair read 5B, the mask would be 5A, and "5A" deciphers to a zero byte.
    zeroPair = zeroPair.substr(0, 4) + hex;

    // Each case names a piece of the expected message, not the whole. Cutting nine bytes removes
    // the four-byte closing marker and five cipher characters; a "@###" inside the header is
    // reported through the "@BBB" marker; "@CCC00" after the letter is taken as part of its
    // cipher; a head of plain text and an empty head both fail the program check.
    const struct {
        const char* name;
        std::string file;
        const char* problem;
    } cases[] = {
        {"empty file", "", "the file is empty"},
        {"the viewer alone", image, "no \"@AAA\" marker"},
        {"opening marker cut", replaced("@AAA", "@AA"), "no \"@AAA\" marker"},
        {"header end marker cut", replaced("@BBB", "@BB"), "\"@BBB\" marker between header and letter is missing"},
        {"closing marker cut", good.substr(0, good.size() - 4), "closing \"@###\" marker is missing"},
        {"cut inside the letter", good.substr(0, good.size() - 9), "closing \"@###\" marker is missing"},
        {"closing marker before the header end", Sealed(image, header + "@###", letter), "\"@BBB\" marker"},
        {"header cipher in lower case", Sealed(image, "1a00" + header.substr(4), letter), "header cipher is not"},
        {"header cipher of odd length", Sealed(image, header + "A", letter), "header cipher is not"},
        {"header cipher without salt", Sealed(image, "", letter), "header cipher is not"},
        {"header not of the form", Sealed(image, Cipher("|Secret pw|"), letter), "not of the form |password----stamp|"},
        {"header with an empty password", Sealed(image, Cipher(std::string("|----") + kStamp + "|"), letter),
         "not of the form"},
        {"header with more after the stamp", Sealed(image, Cipher(Header(kPassword, kStamp) + "x"), letter),
         "not of the form"},
        {"stamp that does not convert", Sealed(image, Cipher("|pw----soon|"), letter), "stamp does not convert"},
        {"letter cipher garbled", Sealed(image, header, letter.substr(0, 10) + "G" + letter.substr(11)),
         "letter's cipher is not"},
        {"letter cipher cut to the salt", Sealed(image, header, "7FF"), "letter's cipher is not"},
        {"sentinel inside the letter", Sealed(image, header, letter + "@CCC00"), "letter's cipher is not"},
        {"zero byte in the letter", Sealed(image, header, zeroPair), "zero byte"},
        {"head not a program", Sealed("just text", header, letter), "does not start with a Windows program"},
        {"no head at all", Sealed("", header, letter), "does not start with a Windows program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InspectReport r = Of(c.file);
        EXPECT_FALSE(r.Whole());
        bool found = false;
        // A case passes when any one of the problems contains the expected piece, so further
        // problems are allowed.
        for (const std::string& p : r.problems) found = found || p.find(c.problem) != std::string::npos;
        EXPECT_TRUE(found) << (r.problems.empty() ? "(no problem)" : r.problems[0]);
        // The clock given is 0, long before any opening, yet the code is still kExitDamaged.
        EXPECT_EQ(InspectExitCode(r, 0), kExitDamaged);
    }
}

TEST_F(Inspect, StampThatDoesNotConvertIsNotShown) {
    // A password with "----" (refused when sealing, possible in a made-up
    // file) puts its second half into the stamp field.
    const std::string file = Sealed(image, Cipher("|abc----HALF----x|"), Cipher(kLetter));
    const InspectReport r = Of(file);
    EXPECT_FALSE(r.opensKnown);
    EXPECT_TRUE(r.stampGbk.empty());
    // A default context is enough here; only the exit code is filled in, computed at time 0.
    InspectContext context;
    context.exitCode = InspectExitCode(r, 0);
    for (const std::string& out : {InspectText(r, context), InspectJson(r, context)}) {
        EXPECT_EQ(out.find("HALF"), std::string::npos) << out;
        EXPECT_EQ(out.find("abc"), std::string::npos) << out;
    }
}

TEST_F(Inspect, HarmlessFindings) {
    // Bytes after the closing marker: the viewer ignores them.
    const InspectReport trailing = Of(Good() + "@AAA junk");
    EXPECT_TRUE(trailing.Whole());
    ASSERT_EQ(trailing.notes.size(), 1u);
    EXPECT_NE(trailing.notes[0].find("9 bytes after the closing marker"), std::string::npos);

    // Another viewer build: whole, named by its digest.
    const std::string other = FakeExecutable('o');
    // A different fake image, no password and an empty letter; the known viewer passed below is
    // still `image`, so this head matches no known build.
    const ByteSet file = BuildSealedFile(Bytes(other), Header("", kStamp).c_str(), "");
    const InspectReport r = InspectFile(file, Bytes(image));
    EXPECT_TRUE(r.Whole());
    EXPECT_EQ(r.viewer, ViewerBuild::kUnknown);
    // An unknown head is named by its SHA-256 digest, 64 hex digits.
    EXPECT_EQ(r.headSha256.size(), 64u);
    EXPECT_TRUE(r.letterKnown);
    // An empty letter is still read and counted, at zero bytes, not treated as missing.
    EXPECT_EQ(r.letterBytes, 0);
}

TEST_F(Inspect, OutputsAgree) {
    const InspectReport r = Of(Good());
    InspectContext c;
    c.path = "letter.exe";
    // One second before the opening, so the exit code below is kExitNotYet, which the JSON prints
    // as exit_code 1 with now_utc at 06:05:08.
    c.nowUtcSeconds = r.opensUtcSeconds - 1;
    c.exitCode = InspectExitCode(r, c.nowUtcSeconds);
    c.localKnown = true;
    // The local time comes from the context rather than from TZ: 06:05:09 UTC at an offset of -4
    // hours is 02:05:09, shown with the zone name EDT.
    c.opensLocal = LocalTime{DateTimeFields{2013, 5, 1, 2, 5, 9}, -4 * 3600, "EDT"};
    const std::string json = InspectJson(r, c);
    // Compared as one exact string, so key order, spacing, the trailing newline and the null
    // strong-seal fields of a classic seal are all fixed.
    EXPECT_EQ(json,
              "{\"file\": \"letter.exe\", \"size\": " + std::to_string(r.fileSize) +
                  ", \"whole\": true, \"kind\": \"classic\", \"problems\": [], \"notes\": [], \"executable\": true, "
                  "\"viewer\": \"this build\", \"viewer_size\": 268, \"viewer_sha256\": \"" + r.headSha256 +
                  "\", \"password_set\": true, \"stamp\": \"2013年5月1日14时5分9秒\", "
                  "\"opens_gmt8\": \"2013-05-01T14:05:09+08:00\", \"opens_utc\": \"2013-05-01T06:05:09Z\", "
                  "\"opens_local\": \"2013-05-01T02:05:09-04:00\", \"round\": null, \"chain_hash\": null, "
                  "\"relays\": null, \"recovery\": null, \"recovery_recipient\": null, \"files\": false, \"letter_bytes\": 10, \"letter_characters\": 7, "
                  "\"now_utc\": \"2013-05-01T06:05:08Z\", \"due_by_this_clock\": false, \"exit_code\": 1}\n");
    const std::string text = InspectText(r, c);
    EXPECT_NE(text.find("Opens:        2013年5月1日14时5分9秒"), std::string::npos) << text;
    EXPECT_NE(text.find("2013-05-01T14:05:09+08:00  on the viewer's clock"), std::string::npos) << text;
    EXPECT_NE(text.find("2013-05-01T02:05:09-04:00  local time, EDT"), std::string::npos) << text;
    EXPECT_NE(text.find("Password:     set"), std::string::npos) << text;
    EXPECT_NE(text.find("Due now:      not yet by this computer's clock (only an estimate"), std::string::npos) << text;
    EXPECT_EQ(text.find(kPassword), std::string::npos);
}


// ---- strong seals ----

bool CountingRandom(void*, uint8_t* bytes, int32_t length) {
    // Fills byte i with 7i+1 kept to its low eight bits (1, 8, 15, …; byte 37 is 260 mod 256 = 4),
    // so every sealing draws the same bytes; it never reports failure.
    for (int32_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(7 * i + 1);
    return true;
}

// Two different fake images, one for classic and one for strong seals, are both handed to
// InspectFile, so a strong file built on strongImage reports this build and one built on another
// image does not.
class InspectStrong : public ::testing::Test {
protected:
    static constexpr uint64_t kRound = 66884212;  // quicknet's at 2030-01-01T00:00:00Z
    const std::string classicImage = FakeExecutable('v');
    const std::string strongImage = FakeExecutable('s');
    // One loopback and one https relay; the report must give them back in this order.
    const std::vector<std::string> relays = {"http://127.0.0.1:8080", "https://api.drand.sh"};

    // A letter sealed by the core to kRound; `password` marks the tail so
    // (the tlock layer is read, not opened, so the marking is enough).
    std::string Sealed(bool password = false, const std::string& image = "", const uint8_t* recoveryKey = nullptr) const {
        // The refs point into the relays member's strings, which outlive the SealStrong call.
        const BytesRef relayRefs[] = {Bytes(relays[0]), Bytes(relays[1])};
        // The outputs are later checked never to contain this letter text.
        const std::string letter = "Geheimnis 秘密";
        StrongSealRequest request{};
        request.letter = Bytes(letter);
        request.chain = QuicknetChain();
        request.relayCount = 2;
        request.relays = relayRefs;
        request.round = kRound;
        // An empty image argument selects the fixture's own strong viewer.
        request.viewerImage = Bytes(image.empty() ? strongImage : image);
        request.recoveryKey = recoveryKey;
        const StrongSealed sealed = SealStrong(request, RandomSource{CountingRandom, nullptr});
        EXPECT_EQ(sealed.problem, StrongSealProblem::kNone);
        if (!password) return Str(sealed.file);
        // Marking a password means reading the sealed file back, setting the tail's flag, and
        // reassembling from the same viewer image and age file, so nothing else changes.
        StrongFile read;
        ReadStrongFile(sealed.file, &read);
        StrongTail tail = read.tail;
        tail.password = true;
        return Str(AssembleStrongFile(read.viewerImage, read.ageFile, tail));
    }
    InspectReport Of(const std::string& file) const {
        // Both known images are passed, so a head is compared against the classic and the strong
        // viewer.
        return InspectFile(Bytes(file), Bytes(classicImage), Bytes(strongImage));
    }
};

TEST_F(InspectStrong, WholeStrongSeal) {
    const std::string file = Sealed(true);
    const InspectReport r = Of(file);
    ASSERT_TRUE(r.Whole()) << r.problems[0];
    EXPECT_EQ(r.kind, SealKind::kStrong);
    EXPECT_EQ(r.viewer, ViewerBuild::kThisBuild);
    EXPECT_EQ(r.headSize, static_cast<int64_t>(strongImage.size()));
    EXPECT_TRUE(r.headIsExecutable);
    EXPECT_TRUE(r.passwordKnown && r.passwordSet);
    // A file without the mark reads as no password set.
    EXPECT_FALSE(Of(Sealed()).passwordSet);
    EXPECT_TRUE(r.lockKnown);
    EXPECT_EQ(r.round, kRound);
    EXPECT_EQ(r.chainHash, "52db9ba70e0cc0f6eaf7803dd07447a1f5477735fd3f661792ba94600c84e971");
    EXPECT_EQ(r.relays, relays);
    ASSERT_TRUE(r.opensKnown);
    // The round's time is 2030-01-01T00:00:00Z; the stamp shows it as 8 o'clock, eight hours later
    // on the UTC+8 clock.
    EXPECT_EQ(r.opensUtcSeconds, SecondsFromFields(DateTimeFields{2030, 1, 1, 0, 0, 0}));
    EXPECT_EQ(r.stampGbk, "2030\xC4\xEA" "1\xD4\xC2" "1\xC8\xD5" "8\xCA\xB1");  // 2030年1月1日8时
    // The letter sits inside the tlock layer, which is read but never opened, so its size stays
    // unknown and the JSON prints letter_bytes as null.
    EXPECT_FALSE(r.letterKnown);

    // Due from the round's time on, by this computer's clock.
    EXPECT_EQ(InspectExitCode(r, r.opensUtcSeconds), kExitOk);
    EXPECT_EQ(InspectExitCode(r, r.opensUtcSeconds - 1), kExitNotYet);

    InspectContext c;
    c.path = "strong.exe";
    c.nowUtcSeconds = r.opensUtcSeconds - 1;
    c.exitCode = InspectExitCode(r, c.nowUtcSeconds);
    const std::string json = InspectJson(r, c);
    for (const char* key :
         {"\"kind\": \"strong\"", "\"password_set\": true", "\"stamp\": \"2030年1月1日8时\"",
          "\"opens_utc\": \"2030-01-01T00:00:00Z\"", "\"round\": 66884212",
          "\"chain_hash\": \"52db9ba70e0cc0f6eaf7803dd07447a1f5477735fd3f661792ba94600c84e971\"",
          "\"relays\": [\"http://127.0.0.1:8080\", \"https://api.drand.sh\"]", "\"letter_bytes\": null",
          "\"due_by_this_clock\": false", "\"exit_code\": 1}"}) {
        EXPECT_NE(json.find(key), std::string::npos) << key << " in " << json;
    }
    const std::string text = InspectText(r, c);
    EXPECT_NE(text.find("Sealed file:  whole, a strong seal (drand)"), std::string::npos) << text;
    // Only the chain hash's first eight hex digits are shown.
    EXPECT_NE(text.find("Round:        66884212 of chain 52db9ba7"), std::string::npos) << text;
    EXPECT_NE(text.find("(drand quicknet)"), std::string::npos) << text;
    // Each later relay is indented to line up under the first.
    EXPECT_NE(text.find("Relays:       http://127.0.0.1:8080\n              https://api.drand.sh\n"),
              std::string::npos)
        << text;
    for (const std::string& out : {json, text}) EXPECT_EQ(out.find("Geheimnis"), std::string::npos);
}

TEST_F(InspectStrong, DamagedStrongFiles) {
    const std::string good = Sealed();
    auto replaced = [&](const std::string& what, const std::string& with) {
        std::string s = good;
        // rfind takes the last occurrence, nearest the file's end where the tail sits; a piece
        // that is not found fails the test with its text.
        const size_t at = s.rfind(what);
        EXPECT_NE(at, std::string::npos) << what;
        return s.replace(at, what.size(), with);
    };
    // A change inside the age file, its length in the footer moved to match.
    auto inAge = [&](const std::string& what, const std::string& with) {
        std::string s = replaced(what, with);
        // The footer is the last 16 bytes; its first four hold the age file's length, least
        // significant byte first.
        const size_t footer = s.size() - 16;
        uint32_t age = 0;
        // Reads those four bytes from the highest down, shifting each one in.
        for (int i = 3; i >= 0; --i) age = age << 8 | static_cast<uint8_t>(s[footer + i]);
        // Moves the length by the size change: replacing "\n--- " (5 bytes) with the 21-byte
        // stanza text adds 16; a shrink wraps through unsigned arithmetic to the same result.
        age = static_cast<uint32_t>(age + with.size() - what.size());
        // Writes the new length back, low byte first.
        for (int i = 0; i < 4; ++i) s[footer + i] = static_cast<char>(age >> (8 * i));
        return s;
    };
    std::string lengths = good;
    lengths[lengths.size() - 16] = static_cast<char>(lengths[lengths.size() - 16] + 1);  // the age file's length
    // The last 40 bytes alone keep a footer whose lengths reach past the start of what is left; a
    // changed chain hash, or a changed genesis under the old hash, no longer agree, so neither is
    // proven; renaming the tlock stanza leaves no lock for the tail's chain.
    const struct {
        const char* name;
        std::string file;
        const char* problem;
    } cases[] = {
        {"an age file one byte longer", lengths, "header does not read"},
        {"lengths past the start", good.substr(good.size() - 40), "lengths do not fit"},
        {"a newer tail", replaced("vesperin-strong 2", "vesperin-strong 4"), "newer version"},
        {"a password line of neither kind", replaced("password none", "password nose"), "password line"},
        {"a chain hash that is not of its values", replaced("chain 52db9ba7", "chain 52db9ba8"), "not proven"},
        {"another genesis under quicknet's hash", replaced("genesis 1692803367", "genesis 1692803368"), "not proven"},
        {"another stanza beside the lock", inAge("\n--- ", "\n-> X25519 AAAA\n\n--- "), "stanzas besides its tlock one"},
        {"no tlock stanza", replaced("-> tlock ", "-> tlocx "), "not locked to the tail's chain"},
        {"a head that is no program", replaced("MZ", "NZ"), "does not start with the strong viewer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InspectReport r = Of(c.file);
        EXPECT_FALSE(r.Whole());
        EXPECT_EQ(r.kind, SealKind::kStrong);
        // Each strong damage is reported as exactly one problem, and the kind stays strong.
        ASSERT_EQ(r.problems.size(), 1u);
        EXPECT_NE(r.problems[0].find(c.problem), std::string::npos) << r.problems[0];
        // Damage leaves the lock and the opening moment unknown, so no time is shown from a broken
        // file.
        EXPECT_FALSE(r.lockKnown);
        EXPECT_FALSE(r.opensKnown);
        EXPECT_EQ(InspectExitCode(r, 0), kExitDamaged);
    }
    // Another build of the strong viewer: whole, named by its digest.
    const InspectReport other = Of(Sealed(false, FakeExecutable('o')));
    EXPECT_TRUE(other.Whole());
    EXPECT_EQ(other.viewer, ViewerBuild::kUnknown);
    EXPECT_EQ(other.headSha256.size(), 64u);
}

TEST_F(InspectStrong, ARecoveryKeyIsNamedByTheFile) {
    uint8_t identity[32], key[32];
    // Identity bytes 1, 4, 7, … 94, fixed so the derived key and its recipient text are the same
    // on every run.
    for (int i = 0; i < 32; ++i) identity[i] = static_cast<uint8_t>(3 * i + 1);
    // X25519 with the base point turns the identity into its public key.
    X25519Base(identity, key);
    const std::string recipient = X25519RecipientText(key).c_str();
    // Sealed with that public key as the recovery key, on the fixture's own strong viewer.
    const std::string good = Sealed(false, "", key);
    const InspectReport r = Of(good);
    ASSERT_TRUE(r.Whole()) << r.problems[0];
    EXPECT_TRUE(r.recovery);
    EXPECT_EQ(r.recoveryRecipient, recipient);
    InspectContext c;
    c.path = "keyed.exe";
    const std::string text = InspectText(r, c);
    EXPECT_NE(text.find("Recovery key: " + recipient +
                        "\n              named by the file: only the holder of its identity can show the stanza is "
                        "for it\n"),
              std::string::npos)
        << text;
    const std::string json = InspectJson(r, c);
    EXPECT_NE(json.find("\"recovery\": true, \"recovery_recipient\": \"" + recipient + "\""), std::string::npos) << json;

    // A recovery line that names no usable key is damage, never shown as a key.
    uint8_t high[32];
    std::memcpy(high, key, 32);
    // The same key with the top bit of its last byte set; its recipient text is one of the lines
    // the inspector must refuse.
    high[31] |= 0x80;
    std::string upper = recipient;
    // The recipient in all upper case, the other refused spelling.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (const std::string& line : {std::string(X25519RecipientText(high).c_str()), upper}) {
        std::string file = good;
        // The recipient sits in the tail, so rfind finds it there.
        file.replace(file.rfind(recipient), recipient.size(), line);
        const InspectReport damaged = Of(file);
        ASSERT_EQ(damaged.problems.size(), 1u) << line;
        EXPECT_EQ(damaged.problems[0], "the tail's recovery line names no usable age recipient (age1…): no identity "
                                       "could open a stanza for it");
        EXPECT_FALSE(damaged.lockKnown);
        const std::string report = InspectText(damaged, c) + InspectJson(damaged, c);
        // A refused line counts as damage, and its text appears in neither rendering.
        EXPECT_EQ(report.find(line), std::string::npos) << report;
    }
}

}  // namespace
}  // namespace vesperin::cli
