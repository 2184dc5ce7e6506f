// `inspect` on whole, foreign and damaged files: what it finds, what it
// never shows, and the exit code it chooses.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cli/exit_codes.h"
#include "cli/inspect.h"
#include "seal/cipher.h"
#include "seal/inspection.h"
#include "seal/sealfile.h"
#include "tests/support/byte_views.h"
#include "tests/support/fake_executable.h"

namespace vesperin::cli {
namespace {

constexpr char kStamp[] = "2013\xC4\xEA" "5\xD4\xC2" "1\xC8\xD5" "14\xCA\xB1" "5\xB7\xD6" "9\xC3\xEB";  // 2013年5月1日14时5分9秒
constexpr char kLetter[] = "\xC7\xD7\xB0\xAE\xB5\xC4\r\nab";  // 亲爱的\r\nab: 10 bytes, 7 characters
const std::string kPassword = "Secret pw";

std::string Cipher(const std::string& plain, int32_t salt = 0x1A00) {
    return EncipherTextWithSalt(plain.c_str(), kCipherKey, salt).c_str();
}

// image + "@AAA" + header cipher + "@BBB" + letter cipher + "@###"
std::string Sealed(const std::string& image, const std::string& headerCipher, const std::string& letterCipher) {
    return image + "@AAA" + headerCipher + "@BBB" + letterCipher + "@###";
}

std::string Header(const std::string& password, const std::string& stamp) {
    return BuildSealHeader(password.c_str(), stamp.c_str()).c_str();
}

class Inspect : public ::testing::Test {
protected:
    const std::string image = FakeExecutable('v');
    std::string Good(const std::string& password = kPassword) const {
        const ByteSet file = BuildSealedFile(Bytes(image), Header(password, kStamp).c_str(), kLetter);
        return std::string(reinterpret_cast<const char*>(file.Data()), static_cast<size_t>(file.Length()));
    }
    InspectReport Of(const std::string& file) const { return InspectFile(Bytes(file), Bytes(image)); }
};

TEST_F(Inspect, WholeSealFromTheCore) {
    const std::string file = Good();
    const InspectReport r = Of(file);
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
    EXPECT_EQ(r.opensUtcSeconds, SecondsFromFields(DateTimeFields{2013, 5, 1, 6, 5, 9}));
    EXPECT_TRUE(r.letterKnown);
    EXPECT_EQ(r.letterBytes, 10);
    EXPECT_EQ(r.letterCharacters, 7);

    const InspectReport none = Of(Good(""));
    EXPECT_TRUE(none.Whole());
    EXPECT_FALSE(none.passwordSet);
}

TEST_F(Inspect, ExitCodeAroundTheOpeningMoment) {
    const int64_t opens = SecondsFromFields(DateTimeFields{2013, 5, 1, 6, 5, 9});
    const InspectReport whole = Of(Good());
    const InspectReport damaged = Of(Good().substr(0, Good().size() - 4));
    const struct {
        const char* name;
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
    const std::string letter = Cipher(kLetter, 0x7FFF);
    // Changed from a whole seal with fixed salts: a random letter salt that
    // starts with "B" would make a cut "@BB" read as "@BBB" again.
    auto replaced = [&](const std::string& what, const std::string& with) {
        std::string s = Sealed(image, header, letter);
        const size_t at = s.find(what);
        return s.replace(at, what.size(), with);
    };
    // A letter cipher whose first pair deciphers to a zero byte, which the
    // viewer drops: the mask of byte 1 is the pair of "\x01" xor 1.
    std::string zeroPair = Cipher("\x01", 0x7FFF);
    const int mask = std::stoi(zeroPair.substr(4, 2), nullptr, 16) ^ 1;
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", mask);
    zeroPair = zeroPair.substr(0, 4) + hex;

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
        for (const std::string& p : r.problems) found = found || p.find(c.problem) != std::string::npos;
        EXPECT_TRUE(found) << (r.problems.empty() ? "(no problem)" : r.problems[0]);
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
    const ByteSet file = BuildSealedFile(Bytes(other), Header("", kStamp).c_str(), "");
    const InspectReport r = InspectFile(file, Bytes(image));
    EXPECT_TRUE(r.Whole());
    EXPECT_EQ(r.viewer, ViewerBuild::kUnknown);
    EXPECT_EQ(r.headSha256.size(), 64u);
    EXPECT_TRUE(r.letterKnown);
    EXPECT_EQ(r.letterBytes, 0);
}

TEST_F(Inspect, OutputsAgree) {
    const InspectReport r = Of(Good());
    InspectContext c;
    c.path = "letter.exe";
    c.nowUtcSeconds = r.opensUtcSeconds - 1;
    c.exitCode = InspectExitCode(r, c.nowUtcSeconds);
    c.localKnown = true;
    c.opensLocal = LocalTime{DateTimeFields{2013, 5, 1, 2, 5, 9}, -4 * 3600, "EDT"};
    const std::string json = InspectJson(r, c);
    EXPECT_EQ(json,
              "{\"file\": \"letter.exe\", \"size\": " + std::to_string(r.fileSize) +
                  ", \"whole\": true, \"problems\": [], \"notes\": [], \"executable\": true, "
                  "\"viewer\": \"this build\", \"viewer_size\": 268, \"viewer_sha256\": \"" + r.headSha256 +
                  "\", \"password_set\": true, \"stamp\": \"2013年5月1日14时5分9秒\", "
                  "\"opens_gmt8\": \"2013-05-01T14:05:09+08:00\", \"opens_utc\": \"2013-05-01T06:05:09Z\", "
                  "\"opens_local\": \"2013-05-01T02:05:09-04:00\", \"letter_bytes\": 10, \"letter_characters\": 7, "
                  "\"now_utc\": \"2013-05-01T06:05:08Z\", \"due_by_this_clock\": false, \"exit_code\": 1}\n");
    const std::string text = InspectText(r, c);
    EXPECT_NE(text.find("Opens:        2013年5月1日14时5分9秒"), std::string::npos) << text;
    EXPECT_NE(text.find("2013-05-01T14:05:09+08:00  on the viewer's clock"), std::string::npos) << text;
    EXPECT_NE(text.find("2013-05-01T02:05:09-04:00  local time, EDT"), std::string::npos) << text;
    EXPECT_NE(text.find("Password:     set"), std::string::npos) << text;
    EXPECT_NE(text.find("Due now:      not yet by this computer's clock (only an estimate"), std::string::npos) << text;
    EXPECT_EQ(text.find(kPassword), std::string::npos);
}

}  // namespace
}  // namespace vesperin::cli
