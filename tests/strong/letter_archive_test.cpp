// A letter's archive: its words first as letter.txt, then at least one
// file, within a letter's limits; written and read by the same rules.
#include <string>
#include <vector>

#include "strong/letter_archive.h"
#include "strong_fixture.h"

namespace vesperin {
namespace {

class LetterArchiveTest : public BlockBalance {};

TEST_F(LetterArchiveTest, HoldsTheWordsFirstThenTheFiles) {
    const std::string words = "\xE5\xB0\x8F\xE9\x9B\xA8\xEF\xBC\x9A\xE7\x94\x9F\xE6\x97\xA5\xE5\xBF\xAB\xE4\xB9\x90";
    const std::string photo(5000, '\xD8'), song = "ID3 a recording";
    const LetterFile files[] = {{TextBytes("photo.jpg"), vesperin::Bytes(photo), 0x58A16000},
                                {TextBytes("\xE5\xBD\x95\xE9\x9F\xB3.m4a"), vesperin::Bytes(song)}};
    const LetterArchiveWritten written = WriteLetterArchive(vesperin::Bytes(words), 0x58A20000, files, 2);
    ASSERT_EQ(written.problem, LetterArchiveProblem::kNone);
    LetterArchive read;
    ReadLetterArchive(written.zip.zip, &read);
    ASSERT_EQ(read.problem, LetterArchiveProblem::kNone);
    EXPECT_EQ(Str(ByteSet::FromBytes(read.words.p, read.words.n)), words);
    EXPECT_EQ(read.wordsModified, 0x58A20000u);
    ASSERT_EQ(read.fileCount, 2);
    EXPECT_TRUE(SameBytes(read.files[0].name, files[0].name));
    EXPECT_TRUE(SameBytes(read.files[0].data, files[0].bytes));
    EXPECT_EQ(read.files[0].info.modified, 0x58A16000u);
    EXPECT_TRUE(SameBytes(read.files[1].data, files[1].bytes));
    EXPECT_EQ(read.files[1].info.modified, ZipEntryInfo().modified);
    ZipArchive zip;
    ReadZip(written.zip.zip, &zip);
    EXPECT_EQ(Str(ByteSet::FromBytes(zip.entries[0].name.p, zip.entries[0].name.n)), "letter.txt");
}

TEST_F(LetterArchiveTest, RefusesWhatNoLetterHolds) {
    const std::string a = "a";
    // Views of one block stand for large files: nothing is copied before the refusal.
    const std::string mebibyte(1 << 20, 'm');
    std::vector<std::string> names;
    for (int i = 0; i <= kLetterMaxFiles; ++i) names.push_back("f" + std::to_string(i) + ".jpg");
    std::vector<LetterFile> many;
    for (const std::string& name : names) many.push_back({vesperin::Bytes(name), vesperin::Bytes(mebibyte)});
    const LetterFile one[] = {{TextBytes("x.jpg"), vesperin::Bytes(a)}};
    const LetterFile named[] = {{TextBytes("x.jpg"), vesperin::Bytes(a)}, {TextBytes("Letter.Txt"), vesperin::Bytes(a)}};
    const struct {
        const char* what;
        std::string words;
        const LetterFile* files;
        int32_t count;
        LetterArchiveProblem problem;
    } cases[] = {
        {"no files", "hi", nullptr, 0, LetterArchiveProblem::kNoFiles},
        {"words that are no UTF-8", "\xFF", one, 1, LetterArchiveProblem::kWordsNotUtf8},
        {"words with U+0000", std::string("a\0", 2), one, 1, LetterArchiveProblem::kWordsHaveZero},
        {"words over 16 MiB", std::string(kStrongLetterMaxBytes + 1, 'w'), one, 1, LetterArchiveProblem::kWordsTooLong},
        {"1,001 files", "hi", many.data(), kLetterMaxFiles + 1, LetterArchiveProblem::kTooManyFiles},
        {"256 MiB and one byte", "h", many.data(), 256, LetterArchiveProblem::kTooLarge},
        {"a file named as the words", "hi", named, 2, LetterArchiveProblem::kBadArchive},
    };
    for (const auto& c : cases) {
        const LetterArchiveWritten written = WriteLetterArchive(vesperin::Bytes(c.words), 0x00210000, c.files, c.count);
        EXPECT_EQ(written.problem, c.problem) << c.what;
        EXPECT_EQ(written.zip.zip.Length(), 0) << c.what;
    }
    EXPECT_EQ(WriteLetterArchive(vesperin::Bytes(a), 0x00210000, named, 2).zip.problem, ZipWriteProblem::kSameName);
    EXPECT_EQ(WriteLetterArchive(vesperin::Bytes(a), 0x00210000, named, 2).zip.entry, 2);
    // 256 MiB exactly, words included, is a letter.
    EXPECT_EQ(WriteLetterArchive(BytesRef(), 0x00210000, many.data(), 256).problem, LetterArchiveProblem::kNone);
}

}  // namespace
}  // namespace vesperin
