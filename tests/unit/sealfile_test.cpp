// The sealed-file format: the byte layout the writer produces, the marker
// cutting rules of the reader, and what the reader recovers from every kind
// of seal header the writer can make.
#include <gtest/gtest.h>

#include <string>

#include "runtime/gbk.h"
#include "seal/cipher.h"
#include "seal/sealfile.h"
#include "core_fixture.h"

namespace vesperin {
namespace {

const char kStamp[] = "2013年5月1日14时5分9秒";

// A stand-in viewer image: zero bytes, the inner markers and sentinels the
// real viewer holds as constants, and near misses of the outer markers, the
// last one right before the appended "@AAA".
std::string FakeViewerImage() {
    std::string image("MZ\x90\0\x03\0\0\0", 8);
    image += "#FFF..@BBB..@CCC..|..----..%%..@AA..@##..@#A#..";
    for (int i = 0; i < 2000; ++i) image += static_cast<char>((i * 37) & 0xFF);
    image += "@AA";
    return image;
}

TEST(SealFileMarkers, AreTheFourMarkerBytes) {
    EXPECT_EQ(Str(PayloadOpenMarker()), "@AAA");
    EXPECT_EQ(Str(PayloadCloseMarker()), "@###");
}

// The header and message cuts are defined on joined copies of the body; the
// reader cuts the body directly. Both must agree on every body, including
// bodies no writer makes.
TEST(SealFileCipherCuts, AgreeWithTheSentinelDefinitions) {
    const std::string bodies[] = {
        "",          "@BBB",         "H@BBB",     "@BBBM",       "H@BBBM",      "H@BBBM@BBBN",
        "H@BBBM@CCCN", "H@BBB@CCC", "@CCC",      "H@BB",        "H@BBB@C",     "H@BBBM@CC",
        "#FFFH@BBBM", "@BBB@BBB",    "H@BBBM@",   "@CCC@BBBM",   "H@BBBM@CCC",  "HH@BB@BBBMM",
    };
    for (const std::string& body : bodies) {
        const std::string ledBytes = "#FFF" + body;
        const std::string tailedBytes = body + "@CCC";
        const BytesRef led = Bytes(ledBytes);
        const BytesRef tailed = Bytes(tailedBytes);
        EXPECT_EQ(Str(TakeHeaderCipher(Bytes(body))), Str(CutBetween(led, Bytes("#FFF"), Bytes("@BBB")))) << body;
        EXPECT_EQ(Str(TakeMessageCipher(Bytes(body))), Str(CutBetween(tailed, Bytes("@BBB"), Bytes("@CCC"))))
            << body;
    }
    EXPECT_EQ(Str(TakeHeaderCipher(Bytes("H@BBBM"))), "H");
    EXPECT_EQ(Str(TakeMessageCipher(Bytes("H@BBBM"))), "M");
    EXPECT_EQ(Str(TakeMessageCipher(Bytes("H@BBBM@BBBN"))), "M@BBBN");
}

TEST(SealFileHeader, TrimsThePasswordOrMarksItsAbsence) {
    const struct {
        std::string typed;
        std::string header;
    } cases[] = {
        {"secret", std::string("|secret----") + kStamp + "|"},
        {"  pw  ", std::string("|pw----") + kStamp + "|"},
        {std::string(gbk::kFullWidthBlank) + "pw" + gbk::kFullWidthBlank, std::string("|pw----") + kStamp + "|"},
        {"a b", std::string("|a b----") + kStamp + "|"},
        {"\tpw", std::string("|\tpw----") + kStamp + "|"},  // only blanks are trimmed
        {"", std::string("|%%----") + kStamp + "|"},
        {"   ", std::string("|%%----") + kStamp + "|"},
        {"%%", std::string("|%%----") + kStamp + "|"},
        {" %% ", std::string("|%%----") + kStamp + "|"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str(BuildSealHeader(c.typed.c_str(), kStamp)), c.header) << c.typed;
    }
}

TEST(SealFileLayout, IsImageMarkersAndTwoCipherTexts) {
    const std::string image = FakeViewerImage();
    const std::string header = Str(BuildSealHeader("pw", kStamp));
    const std::string message = "a letter";
    const std::string file = Str(BuildSealedFile(Bytes(image), header.c_str(), message.c_str()));

    const size_t v = image.size(), h = header.size(), m = message.size();
    ASSERT_EQ(file.size(), v + 20 + 2 * h + 2 * m);
    EXPECT_EQ(file.substr(0, v), image);
    EXPECT_EQ(file.substr(v, 4), "@AAA");
    EXPECT_EQ(Str(DecipherText(file.substr(v + 4, 4 + 2 * h).c_str(), kCipherKey)), header);
    EXPECT_EQ(file.substr(v + 8 + 2 * h, 4), "@BBB");
    EXPECT_EQ(Str(DecipherText(file.substr(v + 12 + 2 * h, 4 + 2 * m).c_str(), kCipherKey)), message);
    EXPECT_EQ(file.substr(v + 16 + 2 * h + 2 * m), "@###");
}

TEST(SealFileLayout, EightByteHeaderAndEmptyMessageGiveA36BytePayload) {
    const std::string image = FakeViewerImage();
    const std::string header = Str(BuildSealHeader("", ""));
    ASSERT_EQ(header, "|%%----|");
    const ByteSet file = BuildSealedFile(Bytes(image), header.c_str(), "");
    EXPECT_EQ(static_cast<size_t>(file.Length()), image.size() + 36);
}

TEST(SealFileRead, RecoversWhatTheWriterStored) {
    const std::string image = FakeViewerImage();
    std::string longMessage;
    while (longMessage.size() < 3186) longMessage += "卡号 6222 0000 1111，密码 123456。\r\n";
    longMessage.resize(3186);
    const struct {
        const char* typed;
        const char* stored;
        const char* stamp;
        std::string message;
    } cases[] = {
        {"secret", "secret", kStamp, "the card lies in the second drawer"},
        {"a|b", "a|b", kStamp, "x"},             // "|" inside is harmless
        {"|pw|", "|pw|", kStamp, "x"},
        {"  pw  ", "pw", kStamp, "x"},           // stored trimmed
        {"pw   ", "pw", kStamp, "x"},
        {"密码", "密码", kStamp, "x"},
        {"-pw", "-pw", kStamp, "x"},             // a leading "-" is kept
        {"%%x", "%%x", kStamp, "x"},
        {"", "%%", kStamp, "x"},
        {" %% ", "%%", kStamp, "x"},
        {"pw", "pw", "2013年5月1日", ""},        // sealed at midnight; empty message
        {"pw", "pw", kStamp, longMessage},
        {"pw", "pw", kStamp, "markers inside: @AAA @BBB @### @CCC #FFF | ----"},
    };
    for (const auto& c : cases) {
        const Text header = BuildSealHeader(c.typed, c.stamp);
        const ByteSet file = BuildSealedFile(Bytes(image), header, c.message.c_str());
        const SealContents seal = ReadSeal(file);
        EXPECT_EQ(Str(seal.storedPassword), c.stored) << c.typed;
        EXPECT_EQ(Str(seal.unlockStamp), c.stamp) << c.typed;
        EXPECT_EQ(Str(ReadSealedMessage(seal.payloadBody)), c.message) << c.typed;
    }
}

// The writer escapes nothing; these are the reader's documented answers.
TEST(SealFileRead, PasswordsWithDashRunsAreCutAtTheFirstSeparator) {
    const struct {
        const char* typed;
        const char* stored;
        std::string stamp;
    } cases[] = {
        {"ab----cd", "ab", std::string("cd----") + kStamp},
        {"ab----", "ab", std::string("----") + kStamp},
        {"ab-", "ab", std::string("-") + kStamp},
        {"ab--", "ab", std::string("--") + kStamp},
        {"ab---", "ab", std::string("---") + kStamp},
        {"----", "", std::string("----") + kStamp},
    };
    for (const auto& c : cases) {
        const ByteSet file = BuildSealedFile(Bytes("MZ"), BuildSealHeader(c.typed, kStamp), "m");
        const SealContents seal = ReadSeal(file);
        EXPECT_EQ(Str(seal.storedPassword), c.stored) << c.typed;
        EXPECT_EQ(Str(seal.unlockStamp), c.stamp) << c.typed;
        EXPECT_EQ(Str(ReadSealedMessage(seal.payloadBody)), "m") << c.typed;
    }
}

TEST(SealFileRead, IgnoresBytesAfterTheCloseMarker) {
    const std::string image = FakeViewerImage();
    const std::string first = Str(BuildSealedFile(Bytes(image), BuildSealHeader("one", kStamp), "first"));
    const std::string second = Str(BuildSealedFile(Bytes(""), BuildSealHeader("two", kStamp), "second"));
    const SealContents seal = ReadSeal(Bytes(first + second + "trailing"));
    EXPECT_EQ(Str(seal.storedPassword), "one");
    EXPECT_EQ(Str(ReadSealedMessage(seal.payloadBody)), "first");
}

TEST(SealFileRead, MissingPiecesGiveEmptyFields) {
    const std::string image = FakeViewerImage();
    const std::string file = Str(BuildSealedFile(Bytes(image), BuildSealHeader("pw", kStamp), "msg"));
    const std::string headerCipher = Str(EncipherTextWithSalt(Str(BuildSealHeader("pw", kStamp)).c_str(), kCipherKey, 1));
    const struct {
        std::string file;
        const char* what;
    } cases[] = {
        {"", "no file"},
        {image, "image alone"},
        {file.substr(0, file.size() - 1), "close marker cut short"},
        {image + "@AAA" + headerCipher + "@###", "no @BBB in the body"},
        {image + "@AAA@BBB@###", "empty header and message ciphers"},
        {image + "@AAA" + "ZZZZ@BBB" + "@###", "header cipher of a salt alone"},
    };
    for (const auto& c : cases) {
        const SealContents seal = ReadSeal(Bytes(c.file));
        EXPECT_EQ(Str(seal.storedPassword), "") << c.what;
        EXPECT_EQ(Str(seal.unlockStamp), "") << c.what;
        EXPECT_EQ(Str(ReadSealedMessage(seal.payloadBody)), "") << c.what;
    }
}

TEST(SealFileRead, SplitsHeadersWithMissingSeparators) {
    const struct {
        const char* header;
        const char* password;
        const char* stamp;
    } cases[] = {
        {"|pw----stamp|", "pw", "stamp"},
        {"|pw----stamp", "pw", ""},    // no "|" after the separator
        {"|pw", "", ""},               // no separator
        {"pw----stamp|", "", "stamp"},  // no leading "|": the first "|" is the last byte
        {"", "", ""},
        {"|----|", "", ""},
    };
    for (const auto& c : cases) {
        const SealHeaderParts parts = SplitSealHeader(c.header);
        EXPECT_EQ(Str(parts.storedPassword), c.password) << c.header;
        EXPECT_EQ(Str(parts.unlockStamp), c.stamp) << c.header;
    }
}

}  // namespace
}  // namespace vesperin
