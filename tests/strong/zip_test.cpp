// The archive a letter's files travel in: CRC-32, the name rules, the
// entries' info, and the one layout written and read (pinned byte for
// byte), each way refusing what the other would.
#include <zlib.h>

#include <string>
#include <vector>

#include "strong/crc32.h"
#include "strong/zip.h"
#include "strong_fixture.h"

namespace vesperin {
namespace {

// Each check string is tested first. Then every listed length, at each of eight start offsets, is
// compared with zlib's crc32 over the same bytes. Any path that depends on where the bytes start,
// or on how many there are, must give the same value as the plain reference.
TEST(Crc32, GivesTheCheckValuesAndZlibsOnEveryLengthAndAlignment) {
    const Crc32 crc;
    const struct {
        std::string text;
        uint32_t value;
    } checks[] = {
        {"", 0},
        {"a", 0xE8B7BE43},
        {"123456789", 0xCBF43926},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
    };
    // The empty string must give 0, and each other string its fixed check value; on failure the
    // text is printed.
    for (const auto& c : checks) EXPECT_EQ(crc.Of(vesperin::Bytes(c.text)), c.value) << c.text;
    // 70000 bytes leave room for the longest length, 65536, at start 7, and for the split checks
    // below, which reach byte 69001.
    std::string bytes(70000, '\0');
    // Multiplying and shifting the index gives varied bytes with no random source, so any failure
    // repeats exactly.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    // Starts 0 to 7 put the first byte at every position within an 8-byte word.
    for (int32_t start = 0; start < 8; ++start) {
        // Lengths about 64 and 16 bytes apart too: where a faster CRC folds
        // by 64 bytes, then by 16, and leaves the rest to a table.
        for (int32_t length : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129, 143, 1000, 65536}) {
            // zlib's crc32 with an initial value of 0 is the reference for Of with no seed.
            EXPECT_EQ(crc.Of(BytesRef(p + start, length)), crc32(0, p + start, static_cast<uInt>(length)))
                << start << " " << length;
        }
    }
    // Continued over a split, the CRC of the whole; no bytes more, the same
    // CRC (zlib's crc32 gives its first value, 0, for none at a null pointer).
    EXPECT_EQ(crc.Of(BytesRef(p + 1001, 68000), crc.Of(BytesRef(p, 1001))), crc.Of(BytesRef(p, 69001)));
    // An empty BytesRef with a seed must return the seed unchanged. Here the seed is the CRC of
    // the first 80 bytes, so the result equals that CRC.
    EXPECT_EQ(crc.Of(BytesRef(), crc.Of(BytesRef(p, 80))), crc.Of(BytesRef(p, 80)));
    // A zero-length view at a non-null pointer must behave the same way. Here the seed is the
    // check value of "123456789".
    EXPECT_EQ(crc.Of(BytesRef(p + 80, 0), 0xCBF43926), 0xCBF43926u);
}

// Joins `times` copies of s. It builds names from many multi-byte characters without writing them
// out.
std::string Repeated(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

// Each case pairs a name with the one problem CheckZipName must report. Length is counted in
// UTF-16 units, not bytes. 96 a's plus ".jpg" is 100 units and passes, while 97 is 101 and gives
// kTooLong. An emoji counts two units, so 49+2+49 passes and 50+2+49 fails. 100 three-byte CJK
// characters are 300 bytes but only 100 units, so they pass. A device word must be the whole stem,
// so "com10" and "nul-note" pass.
TEST(ZipName, TakesWhatAWindowsFolderHoldsAsAFileOfItsOwn) {
    using P = ZipNameProblem;
    const struct {
        std::string name;
        P problem;
    } cases[] = {
        {"photo.jpg", P::kNone},
        {"\xE7\x94\x9F\xE6\x97\xA5\xE5\xBD\x95\xE9\x9F\xB3.m4a", P::kNone},  // 生日录音.m4a
        {".hidden", P::kNone},
        {" leading blank.txt", P::kNone},
        {"a..b.txt", P::kNone},
        {"CONFIG.SYS", P::kNone},          // a device's name only as the whole stem
        {"com10.txt", P::kNone},
        {"lpt.txt", P::kNone},
        {"nul-note.txt", P::kNone},
        {"\xF0\x9F\x98\x80.png", P::kNone},  // an emoji: two UTF-16 units
        {std::string(96, 'a') + ".jpg", P::kNone},  // 100 units
        {std::string(49, 'a') + "\xF0\x9F\x98\x80" + std::string(49, 'b'), P::kNone},  // 100 units
        {std::string(97, 'a') + ".jpg", P::kTooLong},
        {std::string(50, 'a') + "\xF0\x9F\x98\x80" + std::string(49, 'b'), P::kTooLong},
        {Repeated("\xE7\x85\xA7", 100), P::kNone},  // 100 CJK characters, 300 bytes
        {Repeated("\xE7\x85\xA7", 101), P::kTooLong},
        {"", P::kEmpty},
        {"\xFF", P::kNotUtf8},
        {"\xC0\xAF", P::kNotUtf8},
        {"\xED\xA0\x80", P::kNotUtf8},
        {"a\xE4\xBD", P::kNotUtf8},
        {std::string("a\0b", 3), P::kControlCharacter},
        {"a\tb", P::kControlCharacter},
        {"a\x7F", P::kControlCharacter},
        {"a\xC2\x9F", P::kControlCharacter},
        {"a\xC2\xA0", P::kNone},  // a no-break space is a character like any other
        {"a/b", P::kReservedCharacter},
        {"a\\b", P::kReservedCharacter},
        {"C:", P::kReservedCharacter},
        {"a:stream", P::kReservedCharacter},
        {"a<b", P::kReservedCharacter},
        {"a>b", P::kReservedCharacter},
        {"a\"b", P::kReservedCharacter},
        {"a|b", P::kReservedCharacter},
        {"a?b", P::kReservedCharacter},
        {"a*b", P::kReservedCharacter},
        {"a\xE2\x80\xAE" "b", P::kReorderingCharacter},  // U+202E
        {"a\xE2\x81\xA6" "b", P::kReorderingCharacter},  // U+2066
        {"a\xE2\x80\x8F" "b", P::kReorderingCharacter},  // U+200F
        {"a\xD8\x9C" "b", P::kReorderingCharacter},      // U+061C
        {".", P::kTrailingDotOrSpace},
        {"..", P::kTrailingDotOrSpace},
        {"a.", P::kTrailingDotOrSpace},
        {"a ", P::kTrailingDotOrSpace},
        {"CON", P::kDeviceName},
        {"con", P::kDeviceName},
        {"Prn.txt", P::kDeviceName},
        {"AUX.tar.gz", P::kDeviceName},
        {"nul .txt", P::kDeviceName},
        {"COM0", P::kDeviceName},
        {"com9.jpg", P::kDeviceName},
        {"LPT1", P::kDeviceName},
        {"lpt\xC2\xB3.txt", P::kDeviceName},
        {"COM\xC2\xB2", P::kDeviceName},
        {"conin$", P::kDeviceName},
        {"CONOUT$.log", P::kDeviceName},
        {"COM\xC2\xB4", P::kNone},  // an acute accent, not a superscript digit
    };
    // A failure prints the name in hex, because many names hold control, invalid or invisible
    // bytes.
    for (const auto& c : cases) {
        // Both sides are cast to int, so a mismatch shows as two numbers.
        EXPECT_EQ(static_cast<int>(CheckZipName(vesperin::Bytes(c.name))), static_cast<int>(c.problem))
            << ToHex(std::vector<uint8_t>(c.name.begin(), c.name.end()));
    }
}

// Names must count as one when they differ only in letter case, across accented Latin, Greek,
// Cyrillic and full-width letters. They must stay apart when Windows keeps them apart: full-width
// against ASCII, ß against SS, and signs that are not letters.
TEST(ZipName, NamesAreOneWhenWindowsFoldsThemToOne) {
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {"Photo.JPG", "photo.jpg", true},
        {"\xC3\x89t\xC3\xA9.txt", "\xC3\xA9T\xC3\x89.TXT", true},   // Été / éTÉ
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xC5\x82\xC3\x93" "D\xC5\xB9", true},  // Łódź / łÓDŹ
        {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1", true},  // ΣΟΦΙΑ / σοφια
        {"\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", "\xD1\x91\xD0\x9B\xD0\x9A\xD0\x90", true},  // Ёлка / ёЛКА
        {"\xE1\xBA\xA0", "\xE1\xBA\xA1", true},  // Ạ / ạ
        {"\xEF\xBC\xA1\xEF\xBC\xA2", "\xEF\xBD\x81\xEF\xBD\x82", true},  // ＡＢ / ａｂ
        {"\xEF\xBC\xA1", "A", false},  // full-width and ASCII are two letters to Windows
        {"photo.jpg", "photo.jpeg", false},
        {"a", "ab", false},
        {"\xE7\x85\xA7\xE7\x89\x87", "\xE7\x85\xA7\xE7\x89\x87", true},
        {"\xC3\x9F", "SS", false},  // ß has no single capital: Windows keeps them apart
        {"\xC3\xB7", "\xC3\x97", false},  // ÷ and × are not letters
    };
    for (const auto& c : cases) {
        // Each pair is tried in both orders, so the answer must not depend on which name comes
        // first.
        EXPECT_EQ(SameZipName(vesperin::Bytes(c.a), vesperin::Bytes(c.b)), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(SameZipName(vesperin::Bytes(c.b), vesperin::Bytes(c.a)), c.same) << c.b << " / " << c.a;
    }
}

// Worked example: 1714564800 gives 0x58A16000. The date half 0x58A1 holds year 44 from 1980
// (2024), month 5 and day 1. The time half 0x6000 holds hour 12, minute 0 and second 0. The
// seconds field counts two-second steps, so 1714564801 gives the same value and 12:00:59 stores 29
// (0x1D). Earlier moments clamp to 0x00210000 (1980-01-01). Later ones clamp to 0xFF9FBF7D, whose
// seconds field 29 means 58 seconds.
TEST(ZipTime, TakesALocalMomentIntoMsDosForm) {
    const struct {
        int64_t seconds;
        uint32_t modified;
    } cases[] = {
        {1714564800, 0x58A16000},  // 2024-05-01 12:00:00
        {1714564801, 0x58A16000},  // an odd second is taken down
        {1714564859, 0x58A1601D},  // 12:00:59
        {0, 0x00210000},           // before 1980: its first moment
        {315532800, 0x00210000},
        {4354819199, 0xFF9FBF7D},  // 2107-12-31 23:59:59, the last the form holds
        {9999999999, 0xFF9FBF7D},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZipTimeFromSeconds(c.seconds), c.modified) << c.seconds;
        // Every value produced, clamped ones included, must pass IsZipEntryInfo as a valid entry
        // for a plain ASCII name.
        EXPECT_TRUE(IsZipEntryInfo(ZipEntryInfo{c.modified}, vesperin::Bytes("a"))) << c.seconds;
    }
}

// Other programs' values for a regular stored file read; a directory, a
// link, a set-id program, an impossible date or a zip64 version do not.
TEST(ZipEntryInfo, TakesWhatOtherProgramsWriteForARegularFile) {
    // Builds an info from a host-and-version, a version needed and attributes. Modified defaults
    // to 2024-05-01 12:00:00, so only the date cases change it.
    const auto info = [](uint16_t madeBy, uint16_t needed, uint32_t attributes, uint32_t modified = 0x58A16000) {
        ZipEntryInfo i;
        i.madeBy = madeBy;
        i.needed = needed;
        i.attributes = attributes;
        i.modified = modified;
        return i;
    };
    // In attributes, the low byte holds MS-DOS bits: read-only (0x01) and archive (0x20) pass,
    // while folder (0x10), volume label (0x08) and hidden (0x02) fail. The high 16 bits hold a
    // Unix mode. It passes only for a regular file with no set-id or sticky bit, and only when
    // madeBy's high byte is 3. For the dates, 2024 is a leap year, so 29 February passes; 2100
    // (year 120) is not a leap year, so it fails.
    const struct {
        const char* what;
        ZipEntryInfo info;
        bool ok;
    } cases[] = {
        {"ours", ZipEntryInfo(), true},
        {"Python on Unix, writestr", info(0x0314, 20, 0600u << 16), true},
        {"Python on Unix, write", info(0x0314, 20, 0100644u << 16), true},
        {"Python on Windows", info(0x0014, 20, 0), true},
        {"Info-ZIP, read-only", info(0x031E, 10, 0100444u << 16 | 0x01), true},
        {"Explorer's archive bit", info(0x0014, 20, 0x20), true},
        {"a folder", info(0x0014, 20, 0x10), false},
        {"a volume label", info(0x0014, 20, 0x08), false},
        {"hidden", info(0x0014, 20, 0x02), false},
        {"a Unix folder", info(0x0314, 20, 040755u << 16), false},
        {"a link", info(0x0314, 20, 0120777u << 16), false},
        {"a device", info(0x0314, 20, 020644u << 16), false},
        {"set-user-id", info(0x0314, 20, 0104755u << 16), false},
        {"sticky", info(0x0314, 20, 0101644u << 16), false},
        {"a Unix mode from MS-DOS", info(0x0014, 20, 0100644u << 16), false},
        {"NTFS as the system", info(0x0A14, 20, 0), false},
        {"made by version 6.4", info(0x0040, 20, 0), false},
        {"version needed 45 (zip64)", info(0x002D, 45, 0), false},
        {"version needed 0", info(0x0014, 0, 0), false},
        {"month 0", info(0x0014, 20, 0, 0x58010000), false},
        {"30 February", info(0x0014, 20, 0, (44u << 9 | 2u << 5 | 30u) << 16), false},
        {"29 February 2024", info(0x0014, 20, 0, (44u << 9 | 2u << 5 | 29u) << 16), true},
        {"29 February 2100", info(0x0014, 20, 0, (120u << 9 | 2u << 5 | 29u) << 16), false},
        {"hour 24", info(0x0014, 20, 0, 0x58A10000 | 24u << 11), false},
        {"second 60", info(0x0014, 20, 0, 0x58A1001E), false},
    };
    // Every case uses "a.txt", an ASCII name, so only the info decides.
    for (const auto& c : cases) EXPECT_EQ(IsZipEntryInfo(c.info, vesperin::Bytes("a.txt")), c.ok) << c.what;
    // With the UTF-8 flag cleared, an ASCII name still passes, but a name holding a CJK character
    // fails.
    ZipEntryInfo noFlag;
    noFlag.utf8Flag = false;
    EXPECT_TRUE(IsZipEntryInfo(noFlag, vesperin::Bytes("photo.jpg")));
    EXPECT_FALSE(IsZipEntryInfo(noFlag, vesperin::Bytes("\xE7\x85\xA7.jpg")));
}

// Another implementation must read exactly this layout: one entry "a.txt"
// holding "hi", as the writer lays every archive out.
TEST(Zip, WritesTheOneLayoutByteForByte) {
    // One entry with the default info, which is what the writer's own entries carry.
    const ZipEntry entries[] = {{TextBytes("a.txt"), TextBytes("hi"), ZipEntryInfo()}};
    const ZipWritten written = WriteZip(entries, 1);
    ASSERT_EQ(written.problem, ZipWriteProblem::kNone);
    // The expected bytes hold the local header, name and data, then one directory record, then the
    // end record. Changing a default or a field order changes this string.
    EXPECT_EQ(ToHex(written.zip),
              "504b03040a000008000000002100ac2a93d8020000000200000005000000612e7478746869"
              "504b01023f030a000008000000002100ac2a93d80200000002000000050000000000000000000000a48100000000612e747874"
              "504b0506000000000100010033000000250000000000");
    // With no entries the archive is an end record alone: its four-byte signature, then 18 zero
    // bytes (36 hex digits).
    EXPECT_EQ(ToHex(WriteZip(nullptr, 0).zip), "504b0506" + std::string(36, '0'));
}

class ZipRoundTrip : public BlockBalance {};

// Sealing lays the archive out in a block of its own, the sealed file's:
// every byte is written, none taken from what the block held before.
TEST_F(ZipRoundTrip, WritesIntoABlockWhateverItHeld) {
    // The second name is not ASCII, so a UTF-8 name is also laid into the block.
    const ZipEntry entries[] = {{TextBytes("letter.txt"), TextBytes("hi"), ZipEntryInfo()},
                                {TextBytes("\xE7\x85\xA7.jpg"), TextBytes("photo"), ZipEntryInfo()}};
    const ZipWritten written = WriteZip(entries, 2);
    int32_t length = 0;
    // MeasureZip must give exactly WriteZip's length, since the block is sized from it.
    const ZipWritten measured = MeasureZip(entries, 2, &length);
    ASSERT_EQ(measured.problem, ZipWriteProblem::kNone);
    ASSERT_EQ(length, written.zip.Length());
    // Filling the block with 0xA5 makes any byte that WriteZipInto skips show up as a mismatch
    // below.
    std::vector<uint8_t> block(static_cast<size_t>(length), 0xA5);
    WriteZipInto(entries, 2, block.data(), length);
    EXPECT_TRUE(SameBytes(BytesRef(block.data(), length), written.zip));
    // Two copies of one entry share a name. Measuring must then fail with kSameName and report a
    // length of 0, not a partial size.
    const ZipEntry twice[] = {entries[1], entries[1]};
    EXPECT_EQ(MeasureZip(twice, 2, &length).problem, ZipWriteProblem::kSameName);
    EXPECT_EQ(length, 0);
}

TEST_F(ZipRoundTrip, ReadsWhatItWritesAndWritesBackWhatItReads) {
    // 200000 bytes is more than 16 bits can count, so the sizes must pass through both headers at
    // full width.
    std::string big(200000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    // These are values another program writes on Unix, with no UTF-8 flag. They are allowed
    // because "notes.txt" is ASCII, and the round trip must keep them rather than replace them
    // with the writer's defaults.
    ZipEntryInfo python;
    python.madeBy = 0x0314;
    python.needed = 20;
    python.attributes = 0100644u << 16;
    python.modified = 0x58A16000;
    python.utf8Flag = false;
    const std::string empty;
    // The three archives are: no entries; one empty file; and three entries, the last holding the
    // end record's signature bytes inside its data.
    const std::vector<std::vector<ZipEntry>> archives = {
        {},
        {{TextBytes("letter.txt"), vesperin::Bytes(empty), ZipEntryInfo()}},
        {{TextBytes("letter.txt"), TextBytes("\xE4\xBD\xA0\xE5\xA5\xBD"), ZipEntryInfo()},
         {TextBytes("\xE7\x85\xA7\xE7\x89\x87.jpg"), vesperin::Bytes(big), ZipEntryInfo()},
         {TextBytes("notes.txt"), TextBytes("PK\x05\x06 inside"), python}},
    };
    for (const auto& entries : archives) {
        const ZipWritten written = WriteZip(entries.data(), static_cast<int32_t>(entries.size()));
        ASSERT_EQ(written.problem, ZipWriteProblem::kNone);
        ZipArchive read;
        ReadZip(written.zip, &read);
        ASSERT_EQ(read.problem, ZipProblem::kNone);
        ASSERT_EQ(read.count, static_cast<int32_t>(entries.size()));
        // The name, data, time, host, attributes and UTF-8 flag read back must match what was
        // written. The data must be a view into the written archive.
        for (int32_t i = 0; i < read.count; ++i) {
            EXPECT_TRUE(SameBytes(read.entries[i].name, entries[i].name));
            EXPECT_TRUE(SameBytes(read.entries[i].data, entries[i].data));
            EXPECT_EQ(read.entries[i].info.modified, entries[i].info.modified);
            EXPECT_EQ(read.entries[i].info.madeBy, entries[i].info.madeBy);
            EXPECT_EQ(read.entries[i].info.attributes, entries[i].info.attributes);
            EXPECT_EQ(read.entries[i].info.utf8Flag, entries[i].info.utf8Flag);
            // Views into the archive, never copies.
            EXPECT_GE(read.entries[i].data.p, written.zip.Data());
        }
        // Writing the read entries again must give the original bytes exactly, so reading keeps
        // everything the writer laid out.
        EXPECT_TRUE(SameBytes(WriteZip(read.entries, read.count).zip, written.zip));
    }
}

// Each failing case must report the problem and the index of the first offending entry. For a
// name, it must also report the name problem. The archive it returns must be empty.
TEST_F(ZipRoundTrip, TheWriterRefusesWhatTheReaderWould) {
    const std::string empty;
    const auto entry = [](const char* name) {
        return ZipEntry{TextBytes(name), TextBytes("x"), ZipEntryInfo()};
    };
    ZipEntryInfo folder;
    folder.attributes = 0x10;
    // In the case-folding case, A.TXT at index 2 is the first name equal to an earlier one. So 2
    // is reported, even though B.txt also repeats b.txt.
    const struct {
        const char* what;
        std::vector<ZipEntry> entries;
        ZipWriteProblem problem;
        int32_t entry;
        ZipNameProblem name;
    } cases[] = {
        {"a path", {entry("a.txt"), entry("b/c.txt")}, ZipWriteProblem::kBadName, 1, ZipNameProblem::kReservedCharacter},
        {"a device", {entry("aux.jpg")}, ZipWriteProblem::kBadName, 0, ZipNameProblem::kDeviceName},
        {"the same name in another case", {entry("a.txt"), entry("b.txt"), entry("A.TXT"), entry("B.txt")},
         ZipWriteProblem::kSameName, 2, ZipNameProblem::kNone},
        {"a folder", {{TextBytes("a"), vesperin::Bytes(empty), folder}}, ZipWriteProblem::kBadInfo, 0,
         ZipNameProblem::kNone},
    };
    for (const auto& c : cases) {
        const ZipWritten written = WriteZip(c.entries.data(), static_cast<int32_t>(c.entries.size()));
        EXPECT_EQ(written.problem, c.problem) << c.what;
        EXPECT_EQ(written.entry, c.entry) << c.what;
        EXPECT_EQ(written.name, c.name) << c.what;
        EXPECT_EQ(written.zip.Length(), 0) << c.what;
    }
    // The names get their own vector, filled before any entry is made, because Bytes only lends a
    // view of each string.
    std::vector<std::string> names;
    // kZipMaxEntries + 1 distinct names, so only the count can fail.
    for (int i = 0; i <= kZipMaxEntries; ++i) names.push_back("f" + std::to_string(i));
    std::vector<ZipEntry> many;
    for (const std::string& name : names) many.push_back({vesperin::Bytes(name), BytesRef(), ZipEntryInfo()});
    // One entry over the limit must fail; exactly the limit, with empty data, must pass.
    EXPECT_EQ(WriteZip(many.data(), kZipMaxEntries + 1).problem, ZipWriteProblem::kTooManyEntries);
    EXPECT_EQ(WriteZip(many.data(), kZipMaxEntries).problem, ZipWriteProblem::kNone);
}

}  // namespace
}  // namespace vesperin
