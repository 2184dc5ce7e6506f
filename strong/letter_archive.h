// A letter with files: what its age file (inside the password layer when
// there is one) holds in place of the words alone, and what the tail's
// "files zip" line announces. An archive of strong/zip.h's form:
//
//   letter.txt     the letter's words, the first entry, always
//   <file>         the files, in the sealer's order, at least one
//
// so that `age -d` (and drand's tools) give a .zip every system opens, the
// words among its files. The words keep the rules of a letter without
// files (UTF-8, no U+0000, at most kStrongLetterMaxBytes); words and files
// together hold at most kLetterWithFilesMaxBytes. A letter without files is
// never one of these: it stays the words alone.
#pragma once
#include <cstdint>

#include "runtime/text.h"
#include "strong/zip.h"

namespace vesperin {

// The words' entry: ASCII, so that every unzip names it alike (one that
// ignores the UTF-8 flag too), and plain about what it is. No file may
// take its name, in any case.
inline constexpr char kLetterTextName[] = "letter.txt";
inline constexpr int32_t kLetterMaxFiles = kZipMaxEntries - 1;
// Words and files together: a few albums of photos or an hour of recording,
// within what a 32-bit viewer and a browser tab can hold twice over.
inline constexpr int32_t kLetterWithFilesMaxBytes = 256 * 1024 * 1024;
// The words' own bound, a letter's with or without files: the viewer shows
// them in one edit box.
inline constexpr int32_t kStrongLetterMaxBytes = 16 * 1024 * 1024;

// A file to seal: its name (UTF-8, CheckZipName's rules), its bytes, and
// when it last changed (ZipTimeFromSeconds of its time on the sealer's clock).
struct LetterFile {
    BytesRef name;
    BytesRef bytes;
    uint32_t modified = ZipEntryInfo().modified;
};

enum class LetterArchiveProblem {
    kNone,
    kTooManyFiles,   // more than kLetterMaxFiles
    kTooLarge,       // words and files over kLetterWithFilesMaxBytes
    kBadArchive,     // the ZIP does not read, or (writing) refuses a name or time: `zip` says which and why
    kNoWords,        // the first entry is not kLetterTextName, or there is none
    kWordsNotUtf8,
    kWordsHaveZero,  // a U+0000 character
    kWordsTooLong,   // over kStrongLetterMaxBytes
    kNoFiles,        // the words alone: never sealed as an archive
};

// Whether the words hold to a letter's rules (kNone, kWordsNotUtf8,
// kWordsHaveZero or kWordsTooLong).
LetterArchiveProblem CheckWords(BytesRef words);

// An archive read: views into its bytes.
struct LetterArchive {
    LetterArchiveProblem problem = LetterArchiveProblem::kNone;
    BytesRef words;
    uint32_t wordsModified = 0;
    int32_t fileCount = 0;
    const ZipEntry* files = nullptr;  // each its name, bytes and info
    ZipArchive zip;                   // its problem, entry and name say why, for kBadArchive
};

// Reads `plain` as a letter's archive: the words and every file, or a
// problem and none of them.
void ReadLetterArchive(BytesRef plain, LetterArchive* archive);

struct LetterArchiveWritten {
    LetterArchiveProblem problem;
    ZipWritten zip;  // the archive; for kBadArchive, its problem and entry (0 for the words, i + 1 for file i)
};

// The archive of `words` (their entry dated `wordsModified`) and `count`
// files; refuses, writing nothing, what ReadLetterArchive would refuse.
LetterArchiveWritten WriteLetterArchive(BytesRef words, uint32_t wordsModified, const LetterFile* files,
                                        int32_t count);

// WriteLetterArchive in two steps, for a writer that lays the archive out
// in a block of its own (sealing writes it straight into the sealed file,
// holding no other copy of the letter): its checks and its length, then the
// archive itself. The plan holds views of the words and files, which must
// outlive it.
class LetterArchivePlan {
public:
    LetterArchivePlan() = default;
    LetterArchivePlan(const LetterArchivePlan&) = delete;
    LetterArchivePlan& operator=(const LetterArchivePlan&) = delete;
    ~LetterArchivePlan();

    LetterArchiveProblem problem = LetterArchiveProblem::kNone;
    ZipWritten zip{ZipWriteProblem::kNone, -1, ZipNameProblem::kNone, ByteSet()};  // as WriteLetterArchive's, empty
    int32_t length = 0;  // the archive's bytes, when problem is kNone

private:
    friend void PlanLetterArchive(BytesRef, uint32_t, const LetterFile*, int32_t, LetterArchivePlan*);
    friend void WriteLetterArchiveInto(const LetterArchivePlan&, uint8_t*);
    ZipEntry* entries_ = nullptr;
    int32_t count_ = 0;
};

// WriteLetterArchive's checks (kNone, or its problem with `zip`'s problem,
// entry and name) and the archive's length, into a new plan (planned once).
void PlanLetterArchive(BytesRef words, uint32_t wordsModified, const LetterFile* files, int32_t count,
                       LetterArchivePlan* plan);
// The archive of a plan without a problem into `out` (plan.length bytes).
void WriteLetterArchiveInto(const LetterArchivePlan& plan, uint8_t* out);

}  // namespace vesperin
