// The hostile archives (tests/support/hostile_zips.h): each refused by the
// archive's reader and the letter's, with nothing of it handed on; and each
// sealed as a letter with files, as anyone can, a damaged letter once it
// opens with its round's signature, no words and no file given.
#include <string>

#include "letters/letter_contents.h"
#include "strong/strong_seal.h"
#include "strong_fixture.h"
#include "test_chain.h"
#include "tests/support/hostile_zips.h"

namespace vesperin {
namespace {

class HostileZipsTest : public BlockBalance {};

TEST_F(HostileZipsTest, EachIsRefusedWithNothingHandedOn) {
    ZipArchive genuine;
    ReadZip(vesperin::Bytes(GenuineLetterArchive()), &genuine);
    ASSERT_EQ(genuine.problem, ZipProblem::kNone);
    for (const HostileZip& h : HostileZips()) {
        ZipArchive zip;
        ReadZip(vesperin::Bytes(h.bytes), &zip);
        EXPECT_EQ(static_cast<int>(zip.problem), static_cast<int>(h.zip)) << h.slug;
        LetterArchive letter;
        ReadLetterArchive(vesperin::Bytes(h.bytes), &letter);
        EXPECT_EQ(static_cast<int>(letter.problem), static_cast<int>(h.letter)) << h.slug;
        EXPECT_EQ(letter.words.n, 0) << h.slug;
        EXPECT_EQ(letter.fileCount, 0) << h.slug;
        EXPECT_EQ(letter.files, nullptr) << h.slug;
        if (h.zip != ZipProblem::kNone) {
            EXPECT_EQ(zip.count, 0) << h.slug;
            EXPECT_EQ(zip.entries, nullptr) << h.slug;
        }
    }
}

TEST_F(HostileZipsTest, EachSealedAsALetterIsDamaged) {
    const TestChain chain(13, "hostile-test");
    const std::string image = "MZ" + std::string(200, 'i');
    const std::string relay = "http://127.0.0.1:8080";
    const std::vector<uint8_t> signature = chain.Sign(2000);
    StrongLetter read;
    LetterContents contents;
    const std::string genuine = SealPlainAsLetterWithFiles(GenuineLetterArchive(), chain.chain, 2000, relay, image);
    ReadStrongLetter(vesperin::Bytes(genuine), &read);
    Opened opened = OpenStrongLetter(read, signature.data(), BytesRef());
    ContentsOfStrongLetter(read.file.tail, opened.plain, &contents);
    ASSERT_FALSE(contents.damaged);
    ASSERT_EQ(contents.fileCount, 1);
    for (const HostileZip& h : HostileZips()) {
        // Two through a password layer, which changes nothing of the rule.
        const std::string password = h.slug == "name-parent-path" || h.slug == "words-alone" ? "pw" : "";
        const std::string file = SealPlainAsLetterWithFiles(h.bytes, chain.chain, 2000, relay, image, password);
        ReadStrongLetter(vesperin::Bytes(file), &read);
        ASSERT_EQ(read.problem, StrongFileProblem::kNone) << h.slug;
        ASSERT_TRUE(read.file.tail.files) << h.slug;
        opened = OpenStrongLetter(read, signature.data(), vesperin::Bytes(password));
        ASSERT_EQ(opened.result, OpenResult::kOpened) << h.slug;
        ContentsOfStrongLetter(read.file.tail, opened.plain, &contents);
        EXPECT_TRUE(contents.damaged) << h.slug;
        EXPECT_FALSE(contents.files) << h.slug;
        EXPECT_EQ(contents.words.n, 0) << h.slug;
        EXPECT_EQ(contents.fileCount, 0) << h.slug;
        EXPECT_EQ(contents.fileEntries, nullptr) << h.slug;
        EXPECT_EQ(static_cast<int>(contents.archive.problem), static_cast<int>(h.letter)) << h.slug;
    }
}

}  // namespace
}  // namespace vesperin
