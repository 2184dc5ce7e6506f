// The age header reader's bound on a stanza body: every body age's
// recipients write is read, a larger one is refused by its size, and a
// body of megabytes is refused after reading no more than the bound (the
// reader once joined each line onto all before it: 30 s for 5 MB). And the
// writer: several stanzas laid out as the format says.
#include <string>
#include <vector>

#include "strong/age_header.h"
#include "strong_fixture.h"

namespace vesperin {
namespace {

// A header with one stanza "-> junk" whose body is `bytes` bytes of base64
// "A"s (zero bytes) in lines of 64 columns, then the MAC line.
std::string HeaderWithBody(int32_t bytes) {
    std::string h = "age-encryption.org/v1\n-> junk\n";
    const int32_t full = bytes / 48;
    const int32_t rest = bytes % 48;
    h.reserve(h.size() + static_cast<size_t>(full) * 65 + 200);
    for (int32_t i = 0; i < full; ++i) h += std::string(64, 'A') + "\n";
    // The short last line: 4 characters per 3 bytes, unpadded.
    h += std::string(static_cast<size_t>(rest / 3 * 4 + (rest % 3 == 0 ? 0 : rest % 3 + 1)), 'A') + "\n";
    h += "--- " + std::string(43, 'A') + "\n";
    return h;
}

class AgeHeaderBody : public BlockBalance {};

TEST_F(AgeHeaderBody, ReadsEveryBodyUpToTheBoundAndRefusesLarger) {
    const struct {
        const char* name;
        int32_t bytes;
        AgeHeaderProblem problem;
    } cases[] = {
        {"empty", 0, AgeHeaderProblem::kNone},
        {"X25519 and scrypt's 32 bytes", 32, AgeHeaderProblem::kNone},
        {"one full line and an empty one", 48, AgeHeaderProblem::kNone},
        {"tlock's 128 bytes", 128, AgeHeaderProblem::kNone},
        {"an RSA-4096 key's 512 bytes", 512, AgeHeaderProblem::kNone},
        {"the bound", kAgeMaxBodyBytes, AgeHeaderProblem::kNone},
        {"the bound and a byte", kAgeMaxBodyBytes + 1, AgeHeaderProblem::kBodyTooLarge},
        {"the bound and a full line", kAgeMaxBodyBytes + 48, AgeHeaderProblem::kBodyTooLarge},
        {"5 MB", 5 * 1000 * 1000, AgeHeaderProblem::kBodyTooLarge},
    };
    for (const auto& c : cases) {
        const std::string file = HeaderWithBody(c.bytes);
        AgeHeader header;
        ReadAgeHeader(TextBytes(file.c_str()), &header);
        EXPECT_EQ(static_cast<int>(header.problem), static_cast<int>(c.problem)) << c.name;
        if (c.problem == AgeHeaderProblem::kNone) {
            ASSERT_EQ(header.stanzaCount, 1) << c.name;
            EXPECT_EQ(header.stanzas[0].body.Length(), c.bytes) << c.name;
            EXPECT_EQ(header.payloadStart, static_cast<int32_t>(file.size())) << c.name;
        }
    }
}

// Linear, and bounded: whatever the body's size, reading it allocates no
// more than the bound's worth (the reader that joined line by line handed
// out the body's size again for every line: gigabytes for 5 MB).
TEST_F(AgeHeaderBody, AllocatesNoMoreThanTheBoundWhateverTheBodysSize) {
    for (const int32_t bytes : {kAgeMaxBodyBytes, 1000 * 1000, 5 * 1000 * 1000}) {
        const std::string file = HeaderWithBody(bytes);
        const int64_t before = native::AllocatedBytes();
        AgeHeader header;
        ReadAgeHeader(TextBytes(file.c_str()), &header);
        EXPECT_LE(native::AllocatedBytes() - before, 2 * kAgeMaxBodyBytes) << bytes;
    }
}

TEST_F(AgeHeaderBody, RefusesBodyLinesOfTheWrongShape) {
    const std::string start = "age-encryption.org/v1\n-> junk\n";
    const std::string mac = "--- " + std::string(43, 'A') + "\n";
    const std::string full = std::string(64, 'A') + "\n";
    const struct {
        const char* name;
        std::string file;
        AgeHeaderProblem problem;
    } cases[] = {
        {"a line of 65 columns", start + std::string(65, 'A') + "\n" + mac, AgeHeaderProblem::kBadBody},
        {"a short line of no base64 length", start + "AAAAA\n" + mac, AgeHeaderProblem::kBadBody},
        {"a character outside base64", start + "AA*A\n" + mac, AgeHeaderProblem::kBadBody},
        {"padding", start + "AA==\n" + mac, AgeHeaderProblem::kBadBody},
        {"unused bits set", start + "AB\n" + mac, AgeHeaderProblem::kBadBody},
        {"a full line with a bad character", start + std::string(63, 'A') + "*\n\n" + mac, AgeHeaderProblem::kBadBody},
        {"no short line before the end", start + full + full, AgeHeaderProblem::kCutShort},
        {"cut inside the body", start + full + "AAA", AgeHeaderProblem::kCutShort},
    };
    for (const auto& c : cases) {
        AgeHeader header;
        ReadAgeHeader(TextBytes(c.file.c_str()), &header);
        EXPECT_EQ(static_cast<int>(header.problem), static_cast<int>(c.problem)) << c.name;
        EXPECT_EQ(header.stanzaCount, 0) << c.name;
    }
}

class AgeHeaderWriter : public BlockBalance {};

// Stanzas in their order, each line after "-> " as given, each body in
// lines of 64 columns with a short last line: empty for an empty body or
// one of a whole number of lines.
TEST_F(AgeHeaderWriter, LaysOutSeveralStanzasAsTheFormatSays) {
    const std::string none, full(48, '\xff'), more(50, 'x');
    const AgeStanzaToWrite stanzas[] = {
        {TextBytes("one"), vesperin::Bytes(none)},
        {TextBytes("two a b"), vesperin::Bytes(full)},
        {TextBytes("three 123"), vesperin::Bytes(more)},
    };
    const uint8_t fileKey[kAgeFileKeyBytes] = {0x16};
    const ByteSet written = WriteAgeHeader(stanzas, 3, fileKey);
    const std::string expected = "age-encryption.org/v1\n"
                                 "-> one\n"
                                 "\n"
                                 "-> two a b\n" +
                                 std::string(64, '/') + "\n"
                                 "\n"
                                 "-> three 123\n"
                                 "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4\n"
                                 "eHg\n"
                                 "---";
    const std::string text = Str(written);
    ASSERT_EQ(text.size(), expected.size() + 1 + 43 + 1);
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    AgeHeader header;
    ReadAgeHeader(written, &header);
    ASSERT_EQ(header.problem, AgeHeaderProblem::kNone);
    ASSERT_EQ(header.stanzaCount, 3);
    EXPECT_EQ(header.stanzas[1].argumentCount, 3);
    EXPECT_EQ(Str(header.stanzas[2].body), more);
    EXPECT_EQ(header.payloadStart, written.Length());
    EXPECT_TRUE(AgeHeaderMacMatches(header, written, fileKey));
    const uint8_t otherKey[kAgeFileKeyBytes] = {0x17};
    EXPECT_FALSE(AgeHeaderMacMatches(header, written, otherKey));
}

// A header holds one stanza at least, and no more than the reader takes.
TEST_F(AgeHeaderWriter, WritesNothingForNoStanzasOrTooMany) {
    const uint8_t fileKey[kAgeFileKeyBytes] = {};
    std::vector<AgeStanzaToWrite> stanzas(kAgeMaxStanzas + 1, AgeStanzaToWrite(TextBytes("x"), BytesRef()));
    EXPECT_EQ(WriteAgeHeader(stanzas.data(), 0, fileKey).Length(), 0);
    EXPECT_EQ(WriteAgeHeader(stanzas.data(), kAgeMaxStanzas + 1, fileKey).Length(), 0);
    AgeHeader header;
    ReadAgeHeader(WriteAgeHeader(stanzas.data(), kAgeMaxStanzas, fileKey), &header);
    EXPECT_EQ(header.stanzaCount, kAgeMaxStanzas);
}

}  // namespace
}  // namespace vesperin
