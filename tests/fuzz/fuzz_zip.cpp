// The letter's archive on any bytes, both ways. Reading: an archive that
// reads has every entry inside the input, at most kZipMaxEntries of them,
// names and info the rules take and no two names one to Windows, and the
// writer writes it back byte for byte (one layout, one way to write it); a
// letter's archive is its first entry's words and the rest its files; a
// bare letter's contents are files exactly when it reads as one. Writing:
// the input cut into entries is written and read back as the same entries,
// or refused for a reason the rules give, naming the entry at fault.
#include <vector>

#include "fuzz_support.h"
#include "letters/letter_contents.h"
#include "strong/letter_archive.h"
#include "strong/zip.h"

namespace vesperin::fuzz {
namespace {

bool Inside(BytesRef part, BytesRef whole) {
    return part.n == 0 || (part.p >= whole.p && part.p + part.n <= whole.p + whole.n);
}

void CheckRead(BytesRef input) {
    ZipArchive zip;
    ReadZip(input, &zip);
    if (zip.problem != ZipProblem::kNone) {
        FUZZ_CHECK(zip.count == 0 && zip.entries == nullptr);
    } else {
        FUZZ_CHECK(zip.count >= 0 && zip.count <= kZipMaxEntries);
        for (int32_t i = 0; i < zip.count; ++i) {
            const ZipEntry& e = zip.entries[i];
            FUZZ_CHECK(Inside(e.name, input) && Inside(e.data, input));
            FUZZ_CHECK(CheckZipName(e.name) == ZipNameProblem::kNone);
            FUZZ_CHECK(IsZipEntryInfo(e.info, e.name));
            for (int32_t j = 0; j < i; ++j) FUZZ_CHECK(!SameZipName(zip.entries[j].name, e.name));
        }
        const ZipWritten again = WriteZip(zip.entries, zip.count);
        FUZZ_CHECK(again.problem == ZipWriteProblem::kNone);
        FUZZ_CHECK(SameBytes(again.zip, input));
    }
    LetterArchive letter;
    ReadLetterArchive(input, &letter);
    if (letter.problem == LetterArchiveProblem::kNone) {
        FUZZ_CHECK(zip.problem == ZipProblem::kNone && zip.count >= 2);
        FUZZ_CHECK(SameBytes(letter.words, zip.entries[0].data) && letter.fileCount == zip.count - 1);
        FUZZ_CHECK(letter.files[0].name.p == zip.entries[1].name.p);
        FUZZ_CHECK(CheckWords(letter.words) == LetterArchiveProblem::kNone);
    } else {
        FUZZ_CHECK(letter.words.n == 0 && letter.fileCount == 0 && letter.files == nullptr);
    }
    LetterContents contents;
    ContentsOfBareLetter(input, &contents);
    FUZZ_CHECK(!contents.damaged);
    FUZZ_CHECK(contents.files == (letter.problem == LetterArchiveProblem::kNone));
    FUZZ_CHECK(contents.files ? SameBytes(contents.words, letter.words) : SameBytes(contents.words, input));
}

// The input as entries: a name's length (one byte), the name, the data's
// length (two bytes), the data, and one byte choosing the info.
std::vector<ZipEntry> Entries(const uint8_t* p, size_t n) {
    std::vector<ZipEntry> entries;
    size_t at = 0;
    const auto take = [&](size_t want) {
        const size_t got = want < n - at ? want : n - at;
        const BytesRef bytes(got > 0 ? p + at : nullptr, static_cast<int32_t>(got));
        at += got;
        return bytes;
    };
    while (at < n && entries.size() <= static_cast<size_t>(kZipMaxEntries)) {
        ZipEntry e;
        e.name = take(p[at++]);
        size_t length = 0;
        if (at < n) length = p[at++];
        if (at < n) length |= static_cast<size_t>(p[at++]) << 8;
        e.data = take(length);
        const uint8_t choice = at < n ? p[at++] : 0;
        if (choice & 1) e.info.utf8Flag = false;
        if (choice & 2) e.info.madeBy = 0x0314;
        if (choice & 4) e.info.attributes = (choice & 8) ? 0100644u << 16 : 0x10;
        if (choice & 16) e.info.needed = 20;
        if (choice & 32) e.info.modified = 0x58A16000u + (choice >> 6);
        entries.push_back(e);
    }
    return entries;
}

void CheckWrite(const uint8_t* p, size_t n) {
    const std::vector<ZipEntry> entries = Entries(p, n);
    const int32_t count = static_cast<int32_t>(entries.size());
    const ZipWritten written = WriteZip(entries.data(), count);
    switch (written.problem) {
        case ZipWriteProblem::kNone: {
            ZipArchive read;
            ReadZip(written.zip, &read);
            FUZZ_CHECK(read.problem == ZipProblem::kNone && read.count == count);
            for (int32_t i = 0; i < count; ++i) {
                const ZipEntry& a = read.entries[i];
                const ZipEntry& b = entries[i];
                FUZZ_CHECK(SameBytes(a.name, b.name) && SameBytes(a.data, b.data));
                FUZZ_CHECK(a.info.modified == b.info.modified && a.info.madeBy == b.info.madeBy &&
                           a.info.needed == b.info.needed && a.info.utf8Flag == b.info.utf8Flag &&
                           a.info.attributes == b.info.attributes);
            }
            break;
        }
        case ZipWriteProblem::kTooManyEntries: FUZZ_CHECK(count > kZipMaxEntries); break;
        case ZipWriteProblem::kBadName:
            FUZZ_CHECK(written.name != ZipNameProblem::kNone && CheckZipName(entries[written.entry].name) == written.name);
            break;
        case ZipWriteProblem::kBadInfo:
            FUZZ_CHECK(!IsZipEntryInfo(entries[written.entry].info, entries[written.entry].name));
            break;
        case ZipWriteProblem::kSameName: {
            bool found = false;
            for (int32_t j = 0; j < written.entry; ++j) found = found || SameZipName(entries[j].name, entries[written.entry].name);
            FUZZ_CHECK(found);
            break;
        }
        case ZipWriteProblem::kTooLarge: FUZZ_CHECK(false); break;  // the input is far smaller
    }
    if (written.problem != ZipWriteProblem::kNone) FUZZ_CHECK(written.zip.Length() == 0);
}

void CheckInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    CheckRead(BytesRef(size > 0 ? data : nullptr, static_cast<int32_t>(size)));
    CheckWrite(data, size);
}

}  // namespace
}  // namespace vesperin::fuzz

VESPERIN_FUZZ_TARGET(vesperin::fuzz::CheckInput)
