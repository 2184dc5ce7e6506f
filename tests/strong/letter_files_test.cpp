// A strong letter with files: sealed as the archive of its words and files,
// a version 3 tail that says so, opened and read into views of the words
// and the files by one rule for strong and bare letters alike; refused when
// a file cannot be sealed as given; no block left holding a file.
#include <cstring>
#include <string>
#include <vector>

#include "letters/letter_contents.h"
#include "strong/age_header.h"
#include "strong/age_x25519.h"
#include "strong/secrets.h"
#include "strong/strong_file.h"
#include "strong/strong_seal.h"
#include "strong/tlock.h"
#include "strong_fixture.h"
#include "test_chain.h"

namespace vesperin {
namespace {

const TestChain& Chain() {
    static const TestChain chain(9, "files-test");
    return chain;
}

const char kRelay[] = "http://127.0.0.1:8080";

std::string Image() { return "MZ" + std::string(200, 'i'); }

// Files to seal, and the LetterFile views of them a request takes.
struct Files {
    std::vector<std::string> names, bytes;
    std::vector<uint32_t> times;
    void Add(const std::string& name, const std::string& content, uint32_t modified = 0x58A16000) {
        names.push_back(name);
        bytes.push_back(content);
        times.push_back(modified);
    }
    std::vector<LetterFile> List() const {
        std::vector<LetterFile> list;
        for (size_t i = 0; i < names.size(); ++i) {
            list.push_back({vesperin::Bytes(names[i]), vesperin::Bytes(bytes[i]), times[i]});
        }
        return list;
    }
};

// A letter's archive as sealing writes it: the words and one photo.
std::string ArchiveOfWordsAndPhoto() {
    const std::string photo(3000, '\xD8');
    const LetterFile file = {TextBytes("photo.jpg"), vesperin::Bytes(photo)};
    return Str(WriteLetterArchive(TextBytes("words"), 0x00210000, &file, 1).zip.zip);
}

std::string Photo(size_t size) {
    std::string p(size, '\0');
    for (size_t i = 0; i < size; ++i) p[i] = static_cast<char>((i * 2654435761u) >> 11);
    return "\xFF\xD8\xFF\xE0" + p;
}

class LetterWithFiles : public BlockBalance {
protected:
    StrongSealRequest Request(const std::string& letter, const std::string& password, const Files& files) {
        image_ = Image();
        relay_ = vesperin::Bytes(relayText_);
        letter_ = letter;
        password_ = password;
        StrongSealRequest request;
        request.letter = vesperin::Bytes(letter_);
        request.password = vesperin::Bytes(password_);
        request.chain = Chain().chain;
        request.relayCount = 1;
        request.relays = &relay_;
        request.round = 2000;
        request.viewerImage = vesperin::Bytes(image_);
        list_ = files.List();
        request.fileCount = static_cast<int32_t>(list_.size());
        request.files = list_.empty() ? nullptr : list_.data();
        request.letterModified = 0x58A20000;
        request.passwordWorkFactor = 10;  // what the sanitizers afford; strong_seal_test pins age's own
        return request;
    }
    StrongSealed Seal(const StrongSealRequest& request) {
        return SealStrong(request, RandomSource{CountingBytes, &counter_});
    }
    // The letter's innermost plain text with the round's signature.
    Opened Open(const ByteSet& file, const std::string& password, StrongLetter* read) {
        ReadStrongLetter(file, read);
        EXPECT_EQ(read->problem, StrongFileProblem::kNone);
        return OpenStrongLetter(*read, Chain().Sign(2000).data(), vesperin::Bytes(password));
    }

    uint8_t counter_ = 0;
    std::string image_;
    std::string relayText_ = kRelay;
    BytesRef relay_;
    std::vector<LetterFile> list_;
    std::string letter_, password_;
};

std::string Tail(const ByteSet& file) {
    const std::string f = Str(file);
    const uint32_t tail = static_cast<uint8_t>(f[f.size() - 12]) | static_cast<uint8_t>(f[f.size() - 11]) << 8;
    return f.substr(f.size() - 16 - tail, tail);
}

TEST_F(LetterWithFiles, OpensIntoItsWordsAndFilesWithAndWithoutAPassword) {
    Files files;
    files.Add("photo.jpg", Photo(300000));
    files.Add("\xE7\x94\x9F\xE6\x97\xA5.m4a", std::string(70000, 'r'));  // 生日.m4a, two chunks of its own
    files.Add("empty.txt", "");
    const std::string words = "\xE5\xB0\x8F\xE9\x9B\xA8\xEF\xBC\x8C\xE7\x94\x9F\xE6\x97\xA5\xE5\xBF\xAB\xE4\xB9\x90\r\n";
    for (const std::string& password : {std::string(), std::string("pass word")}) {
        SCOPED_TRACE(password.empty() ? "without a password" : "with a password");
        const StrongSealed sealed = Seal(Request(words, password, files));
        ASSERT_EQ(sealed.problem, StrongSealProblem::kNone);
        const std::string tail = Tail(sealed.file);
        EXPECT_EQ(tail.substr(0, 18), "vesperin-strong 3\n");
        EXPECT_NE(tail.find(password.empty() ? "\npassword none\nfiles zip\nrelay " : "\npassword scrypt\nfiles zip\nrelay "),
                  std::string::npos);
        StrongLetter read;
        const Opened opened = Open(sealed.file, password, &read);
        EXPECT_TRUE(read.file.tail.files);
        EXPECT_EQ(read.file.tail.password, !password.empty());
        ASSERT_EQ(opened.result, OpenResult::kOpened);
        LetterContents contents;
        ContentsOfStrongLetter(read.file.tail, opened.plain, &contents);
        ASSERT_FALSE(contents.damaged);
        ASSERT_TRUE(contents.files);
        EXPECT_TRUE(SameBytes(contents.words, vesperin::Bytes(words)));
        ASSERT_EQ(contents.fileCount, 3);
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(SameBytes(contents.fileEntries[i].name, vesperin::Bytes(files.names[i]))) << i;
            EXPECT_TRUE(SameBytes(contents.fileEntries[i].data, vesperin::Bytes(files.bytes[i]))) << i;
            // Views into the opened text, not copies.
            EXPECT_TRUE(contents.fileEntries[i].data.n == 0 ||
                        (contents.fileEntries[i].data.p >= opened.plain.Data() &&
                         contents.fileEntries[i].data.p < opened.plain.Data() + opened.plain.Length()));
        }
        EXPECT_EQ(contents.archive.wordsModified, 0x58A20000u);
    }
}

// A letter without files stays the version 2 file it always was (the pinned
// files of strong_seal_test.cpp are the same bytes), and its plain text is
// its words, whatever they hold.
TEST_F(LetterWithFiles, ALetterWithoutFilesIsTheWordsAloneAsBefore) {
    const StrongSealed sealed = Seal(Request("just words", "", Files()));
    ASSERT_EQ(sealed.problem, StrongSealProblem::kNone);
    EXPECT_EQ(Tail(sealed.file).substr(0, 18), "vesperin-strong 2\n");
    EXPECT_EQ(Tail(sealed.file).find("\nfiles "), std::string::npos);
    StrongLetter read;
    const Opened opened = Open(sealed.file, "", &read);
    EXPECT_FALSE(read.file.tail.files);
    LetterContents contents;
    ContentsOfStrongLetter(read.file.tail, opened.plain, &contents);
    EXPECT_FALSE(contents.files);
    EXPECT_EQ(Str(ByteSet::FromBytes(contents.words.p, contents.words.n)), "just words");
    // A tail without "files zip" (a reseal of a bare age letter's password
    // layer, which could not look inside) reads a whole letter's archive as
    // one, and any other bytes as the words, as a bare letter's plain text.
    const std::string archive = ArchiveOfWordsAndPhoto();
    ContentsOfStrongLetter(read.file.tail, vesperin::Bytes(archive), &contents);
    EXPECT_FALSE(contents.damaged);
    EXPECT_TRUE(contents.files);
    EXPECT_EQ(contents.fileCount, 1);
    std::string foreign = archive;
    foreign[foreign.find("photo.jpg") - 30 + 8] = 8;  // deflated: no letter's archive
    ContentsOfStrongLetter(read.file.tail, vesperin::Bytes(foreign), &contents);
    EXPECT_FALSE(contents.damaged);
    EXPECT_FALSE(contents.files);
    EXPECT_EQ(contents.words.n, static_cast<int32_t>(foreign.size()));
}

// A bare age letter has no tail: files exactly when its plain text is a
// whole letter's archive, and any other bytes as they are.
TEST_F(LetterWithFiles, ABareLettersFilesShowOnlyByItsArchiveReadingWhole) {
    const std::string archive = ArchiveOfWordsAndPhoto();
    std::string foreign = archive;
    foreign[foreign.find("photo.jpg") - 30 + 8] = 8;  // the photo's method: deflated, as most ZIPs are
    const struct {
        const char* what;
        std::string plain;
        bool files;
    } cases[] = {
        {"a letter of words", "\xE4\xBD\xA0\xE5\xA5\xBD", false},
        {"an empty letter", "", false},
        {"words that start like an archive", "PK\x03\x04 and more", false},
        {"a ZIP made elsewhere", foreign, false},
        {"a letter's archive", archive, true},
    };
    for (const auto& c : cases) {
        LetterContents contents;
        ContentsOfBareLetter(vesperin::Bytes(c.plain), &contents);
        EXPECT_FALSE(contents.damaged) << c.what;
        EXPECT_EQ(contents.files, c.files) << c.what;
        if (!c.files) {
            EXPECT_EQ(contents.words.n, static_cast<int32_t>(c.plain.size())) << c.what;
            EXPECT_EQ(contents.fileCount, 0) << c.what;
        } else {
            EXPECT_EQ(contents.fileCount, 1) << c.what;
            EXPECT_EQ(Str(ByteSet::FromBytes(contents.fileEntries[0].name.p, contents.fileEntries[0].name.n)),
                      "photo.jpg");
        }
    }
}

// Files the reader would refuse are not sealed: the letter would not read
// back, and sealing says which file and why.
TEST_F(LetterWithFiles, RefusesFilesItCannotSealAsGivenWritingNothing) {
    using F = SealFilesProblem;
    const auto files = [](std::vector<std::string> names) {
        Files f;
        for (const std::string& n : names) f.Add(n, "bytes of " + n);
        return f;
    };
    Files badTime = files({"a.jpg"});
    badTime.Add("b.jpg", "b", (44u << 9 | 0u << 5 | 1u) << 16);  // month 0
    const struct {
        const char* what;
        Files files;
        F problem;
        int32_t badFile;
        ZipNameProblem badName;
    } cases[] = {
        {"a path", files({"a.jpg", "x/../b.jpg"}), F::kBadName, 1, ZipNameProblem::kReservedCharacter},
        {"a device", files({"nul.txt"}), F::kBadName, 0, ZipNameProblem::kDeviceName},
        {"a trailing dot", files({"a.jpg", "b.", "c"}), F::kBadName, 1, ZipNameProblem::kTrailingDotOrSpace},
        {"the words' name", files({"Letter.TXT"}), F::kSameName, 0, ZipNameProblem::kNone},
        {"two names in two cases", files({"a.jpg", "B.jpg", "b.JPG"}), F::kSameName, 2, ZipNameProblem::kNone},
        {"a time that is no date", badTime, F::kBadTime, 1, ZipNameProblem::kNone},
    };
    for (const auto& c : cases) {
        const StrongSealed sealed = Seal(Request("hi", "", c.files));
        EXPECT_EQ(sealed.problem, StrongSealProblem::kDidNotReadBack) << c.what;
        EXPECT_EQ(sealed.files, c.problem) << c.what;
        EXPECT_EQ(sealed.badFile, c.badFile) << c.what;
        EXPECT_EQ(sealed.badName, c.badName) << c.what;
        EXPECT_EQ(sealed.file.Length(), 0) << c.what;
    }
    // The words keep a letter's rules, files or not.
    EXPECT_EQ(Seal(Request("\xC4\xE3", "", files({"a.jpg"}))).problem, StrongSealProblem::kLetterNotUtf8);
    EXPECT_EQ(Seal(Request(std::string("a\0", 2), "", files({"a.jpg"}))).problem, StrongSealProblem::kLetterHasZero);
    StrongSealRequest request = Request("hi", "", Files());
    request.letterModified = 0;
    request.fileCount = 1;
    const LetterFile one = {TextBytes("a.jpg"), TextBytes("x")};
    request.files = &one;
    StrongSealed sealed = Seal(request);
    EXPECT_EQ(sealed.files, F::kBadTime);
    EXPECT_EQ(sealed.badFile, -1);
    // Large and many, as views of one block: refused before anything is copied.
    const std::string mebibyte(1 << 20, 'm');
    std::vector<std::string> names;
    for (int i = 0; i <= kLetterMaxFiles; ++i) names.push_back("f" + std::to_string(i));
    std::vector<LetterFile> many;
    for (const std::string& n : names) many.push_back({vesperin::Bytes(n), vesperin::Bytes(mebibyte)});
    request = Request("hi", "", Files());
    request.files = many.data();
    request.fileCount = kLetterMaxFiles + 1;
    sealed = Seal(request);
    EXPECT_EQ(sealed.problem, StrongSealProblem::kDidNotReadBack);
    EXPECT_EQ(sealed.files, F::kTooManyFiles);
    request.fileCount = 256;
    EXPECT_EQ(Seal(request).files, F::kTooLarge);
}

TEST_F(LetterWithFiles, TheTailSaysFilesInVersion3AndOnlyThere) {
    Files files;
    files.Add("a.jpg", "x");
    const std::string with = Str(Seal(Request("hi", "", files)).file);
    const std::string without = Str(Seal(Request("hi", "", Files())).file);
    const auto changed = [](const std::string& f, const std::string& from, const std::string& to) {
        const size_t at = f.rfind(from);
        EXPECT_NE(at, std::string::npos) << from;
        return WithTailBytesReplaced(f, at, from.size(), to);
    };
    const struct {
        const char* what;
        std::string file;
        StrongFileProblem problem;
    } cases[] = {
        {"version 3 with its line", with, StrongFileProblem::kNone},
        {"version 3 without the line", changed(with, "files zip\n", ""), StrongFileProblem::kUnknownLine},
        {"another form", changed(with, "files zip\n", "files tar\n"), StrongFileProblem::kUnknownLine},
        {"the line before the password", changed(changed(with, "files zip\n", ""), "password none\n",
                                                 "files zip\npassword none\n"),
         StrongFileProblem::kBadPasswordLine},
        {"version 2 with the line", changed(with, "vesperin-strong 3", "vesperin-strong 2"),
         StrongFileProblem::kUnknownLine},
        {"version 2 with it added", changed(without, "password none\n", "password none\nfiles zip\n"),
         StrongFileProblem::kUnknownLine},
        {"a later version", changed(with, "vesperin-strong 3", "vesperin-strong 4"), StrongFileProblem::kNewerVersion},
    };
    for (const auto& c : cases) {
        StrongLetter read;
        ReadStrongLetter(vesperin::Bytes(c.file), &read);
        EXPECT_EQ(static_cast<int>(read.problem), static_cast<int>(c.problem)) << c.what;
        ReadOwnStrongLetter(vesperin::Bytes(c.file), &read);
        EXPECT_EQ(static_cast<int>(read.problem), static_cast<int>(c.problem)) << c.what;
    }
}

// Resealing carries a letter's archive over as it is, or says that its
// password layer holds one; the tail says files either way.
TEST_F(LetterWithFiles, ResealingCarriesTheArchiveOrSaysThePasswordLayerHoldsOne) {
    Files files;
    files.Add("a.jpg", Photo(1000));
    const StrongSealed first = Seal(Request("words", "", files));
    StrongLetter read;
    Opened opened = Open(first.file, "", &read);
    ASSERT_EQ(opened.result, OpenResult::kOpened);
    StrongSealRequest reseal = Request("", "", Files());
    reseal.archive = opened.plain;
    const StrongSealed again = Seal(reseal);
    ASSERT_EQ(again.problem, StrongSealProblem::kNone);
    StrongLetter readAgain;
    const Opened reopened = Open(again.file, "", &readAgain);
    EXPECT_TRUE(readAgain.file.tail.files);
    EXPECT_TRUE(SameBytes(reopened.plain, opened.plain));

    const StrongSealed withPassword = Seal(Request("words", "pw", files));
    ReadStrongLetter(withPassword.file, &read);
    const Opened layer = OpenTlockAgeFile(read.file.ageFile, Chain().Sign(2000).data());
    ASSERT_TRUE(IsPasswordLayer(layer.plain));
    reseal = Request("", "", Files());
    reseal.passwordLayer = layer.plain;
    reseal.passwordLayerHasFiles = true;
    const StrongSealed carried = Seal(reseal);
    ASSERT_EQ(carried.problem, StrongSealProblem::kNone);
    const Opened inner = Open(carried.file, "pw", &readAgain);
    EXPECT_TRUE(readAgain.file.tail.files);
    EXPECT_TRUE(readAgain.file.tail.password);
    LetterContents contents;
    ContentsOfStrongLetter(readAgain.file.tail, inner.plain, &contents);
    EXPECT_EQ(contents.fileCount, 1);

    // What cannot be carried.
    const struct {
        const char* what;
        std::string archive, letter;
        bool hasFiles;
        StrongSealProblem problem;
    } cases[] = {
        {"an archive that is no letter's", "PK\x05\x06" + std::string(18, '\0'), "", false, StrongSealProblem::kBadPasswordLayer},
        {"an archive beside words", Str(opened.plain), "words", false, StrongSealProblem::kBadPasswordLayer},
        {"files in a password layer that is not there", "", "words", true, StrongSealProblem::kBadPasswordLayer},
    };
    for (const auto& c : cases) {
        StrongSealRequest r = Request(c.letter, "", Files());
        r.archive = vesperin::Bytes(c.archive);
        r.passwordLayerHasFiles = c.hasFiles;
        EXPECT_EQ(Seal(r).problem, c.problem) << c.what;
    }
}

// Every copy of a file's bytes the core makes (the archive, the read-back)
// is wiped before its block goes back.
TEST_F(LetterWithFiles, NoBlockGoesBackHoldingAFile) {
    const std::string secret = "the deed to the house, scanned" + std::string(90000, '#');
    Files files;
    files.Add("deed.pdf", secret);
    for (const std::string password : {"", "pw"}) {
        SCOPED_TRACE(password);
        native::WatchReleasedBlocksFor(secret.data(), 24);
        {
            const StrongSealed sealed = Seal(Request("words", password, files));
            ASSERT_EQ(sealed.problem, StrongSealProblem::kNone);
            StrongLetter read;
            Opened opened = Open(sealed.file, password, &read);
            ASSERT_EQ(opened.result, OpenResult::kOpened);
            WipeBytes(opened.plain.MutableData(), opened.plain.Length());
        }
        EXPECT_EQ(native::ReleasedBlocksHoldingTheNeedle(), 0);
        native::WatchReleasedBlocksFor(nullptr, 0);
    }
}

}  // namespace
}  // namespace vesperin
