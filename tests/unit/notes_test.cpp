// The notes file data.txt: exactly the cipher text of the saved text, read
// back up to its first zero byte.
#include <gtest/gtest.h>

#include <string>

#include "runtime/host_native.h"
#include "seal/cipher.h"
#include "seal/notes.h"
#include "core_fixture.h"

namespace vesperin {
namespace {

using NotesTest = PinnedTicks;

TEST_F(NotesTest, FileIsTheCipherTextAlone) {
    native::SetTickCount(4242);
    const std::string text = "备忘：周五 14:00";
    const std::string file = Str(NotesFileBytes(text.c_str()));
    EXPECT_EQ(file, Str(EncipherText(text.c_str(), kCipherKey)));
    EXPECT_EQ(file.size(), 4 + 2 * text.size());
    EXPECT_EQ(Str(NotesFileBytes("")).size(), 4u);  // the salt alone
}

TEST_F(NotesTest, SaveThenOpenGivesTheTextBack) {
    std::string longest;
    for (int b = 0; b < 255; ++b) longest += static_cast<char>(1 + (b * 7) % 255);
    const std::string texts[] = {"", "a", "第一行\r\n第二行", "  blanks kept  ", longest};
    for (const std::string& t : texts) {
        std::string current = t;
        for (uint32_t tick = 1; tick <= 3; ++tick) {  // saved again and again
            native::SetTickCount(tick * 1000);
            current = Str(NotesTextFromFile(NotesFileBytes(current.c_str())));
        }
        EXPECT_EQ(current, t);
    }
}

TEST_F(NotesTest, SavesAtOtherTicksGenerallyWriteOtherBytes) {
    native::SetTickCount(1);
    const std::string first = Str(NotesFileBytes("same text"));
    bool differs = false;
    for (uint32_t tick = 2; tick <= 8 && !differs; ++tick) {
        native::SetTickCount(tick);
        differs = Str(NotesFileBytes("same text")) != first;
    }
    EXPECT_TRUE(differs);
}

TEST_F(NotesTest, OpenReadsUpToTheFirstZeroByte) {
    const std::string file = Str(NotesFileBytes("kept"));
    EXPECT_EQ(Str(NotesTextFromFile(Bytes(file + std::string("\0", 1) + "4E17"))), "kept");
    // A zero inside the salt leaves too little to decipher.
    EXPECT_EQ(Str(NotesTextFromFile(Bytes(file.substr(0, 2) + std::string("\0", 1) + file.substr(3)))), "");
}

TEST_F(NotesTest, ShortOrForeignFilesNeverFail) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"1A00", ""},
        {std::string("\0\0\0\0\0\0", 6), ""},
        {"1A004E17696F162D27026F741E61", "Hello, world"},  // written elsewhere with salt "1A00"
        {"1A004e17696f162d27026f741e61", "Hello, world"},  // lower case after the salt reads the same
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str(NotesTextFromFile(Bytes(c.bytes))), c.text) << c.bytes;
    }
    // Not a cipher text at all: some text, and no failure.
    const std::string plain = "just a plain text file\r\n";
    EXPECT_LE(Str(NotesTextFromFile(Bytes(plain))).size(), (plain.size() - 4) / 2);
}

}  // namespace
}  // namespace vesperin
