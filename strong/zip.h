// The archive a letter's files travel in: a plain ZIP that every system
// opens, of stored entries (no compression: photos and recordings are
// compressed already, and a reader that inflates is a reader that can be
// made to), their names UTF-8 and saying so (general purpose bit 11), laid
// out one way only:
//
//   local header, name, bytes     one after another from the first byte,
//   ...                           for every entry, in order
//   central directory             one header and name per entry, same order
//   end record                    the last 22 bytes, no comment
//
// No extra fields, data descriptors, zip64 records, comments, encryption or
// gaps: the writer never writes them, and the reader refuses every archive
// this layout does not give, so an archive that reads is written back by
// WriteZip byte for byte from what ReadZip gives. Names follow one rule
// (CheckZipName), the writer's and the reader's alike: one a Windows folder
// takes as a file of its own, so that saving or unzipping the files of a
// letter writes exactly those files, side by side, under those names.
//
// Lengths and positions are int32 and the reader is linear in its input:
// one walk through the entries, one through the directory, one CRC of each
// entry's bytes, and the names compared after sorting at most kZipMaxEntries.
#pragma once
#include <cstdint>

#include "runtime/text.h"

namespace vesperin {

// A letter's words and up to 1000 files: an album's worth (a letter holds
// 256 MiB in all, so a thousand files average 256 KiB each), and as many as
// a viewer's list can show; the reader's work and memory stay small
// whatever the end record claims.
inline constexpr int32_t kZipMaxEntries = 1001;
// A name's length in UTF-16 code units, as Windows counts it. Windows keeps
// a whole path under 260 units unless long paths are switched on (Explorer,
// the common dialogs and most programs do not), and a letter's files are
// saved or unzipped into a folder of their own, often deep in the user's
// profile: 100 leaves 160 for that folder. Longer names are rare in files
// people attach, and the sealer can shorten them.
inline constexpr int32_t kZipNameMaxUnits = 100;

// What the archive says of an entry besides its name and bytes, as the
// writer writes it and the reader gives it back. The defaults are what a
// sealed letter holds; other programs' values are read so that an archive
// they wrote, which meets these rules, reads too (IsZipEntryInfo says which).
struct ZipEntryInfo {
    // The last change, MS-DOS style: the date (years from 1980, month, day)
    // in the high 16 bits, the time (hour, minute, seconds / 2) in the low.
    uint32_t modified = 0x00210000;  // 1980-01-01 00:00:00, the earliest there is
    // "Version made by": the system in the high byte, 3 (Unix) or 0
    // (MS-DOS); the format's version in the low, at most 63 (6.3, which
    // defines the UTF-8 flag). A letter's archive says Unix: Info-ZIP's
    // unzip takes the names of an MS-DOS archive for code page 437 even
    // with the UTF-8 flag, and every Chinese name would come out garbled.
    uint16_t madeBy = 0x033F;
    uint16_t needed = 10;     // version needed to extract: 10 (stored) or 20, as other programs write it
    bool utf8Flag = true;     // general purpose bit 11; only an ASCII name may go without it
    // External attributes: at most read-only (0x01) and archive (0x20) in
    // the low 16 bits; with Unix as the system, a regular file's permissions
    // (no set-id or sticky bit) in the high 16 bits, or none. A letter's
    // files are rw-r--r--, as a file saved on Unix is: without them unzip
    // gives files nobody may read.
    uint32_t attributes = 0100644u << 16;
};

// True for info the rules take: a real date and time, the versions and
// attributes above, the flag where the name needs it.
bool IsZipEntryInfo(const ZipEntryInfo& info, BytesRef name);

// The MS-DOS date and time of a moment on a local clock (seconds since
// 1970 on that clock), limited to what the form holds: 1980 to 2107, even
// seconds (an odd second is taken down).
uint32_t ZipTimeFromSeconds(int64_t localSeconds);

struct ZipEntry {
    BytesRef name;  // UTF-8
    BytesRef data;
    ZipEntryInfo info;
};

enum class ZipNameProblem {
    kNone,
    kEmpty,
    kTooLong,                // more than kZipNameMaxUnits UTF-16 code units
    kNotUtf8,                // bytes that are not UTF-8 (overlong forms and surrogates included)
    kControlCharacter,       // U+0000..U+001F, U+007F..U+009F
    kReservedCharacter,      // < > : " / \ | ? *   (also what makes a path, a drive or a stream)
    kReorderingCharacter,    // a bidirectional mark, embedding, override or isolate, which can show
                             // "photo<RLO>gpj.exe" as "photoexe.jpg"
    kTrailingDotOrSpace,     // Windows drops them, so the file would get another name ("." and ".." too)
    kDeviceName,             // CON, PRN, AUX, NUL, COM0-9, LPT0-9 (and ¹ ² ³), CONIN$, CONOUT$, in any
                             // case, with or without an extension
};

// Whether `name` is a name a letter's file may have.
ZipNameProblem CheckZipName(BytesRef name);

// True when two names are one to Windows: the same after case folding of
// Latin (ASCII, Latin-1, Extended-A and Additional), Greek, Cyrillic and
// full-width Latin letters. Both must pass CheckZipName.
bool SameZipName(BytesRef a, BytesRef b);

enum class ZipProblem {
    kNone,
    kNoEnd,             // the last 22 bytes are no end record of one disk without a comment
    kTooManyEntries,    // more than kZipMaxEntries
    kZip64,             // zip64's markers in the end record or an entry's sizes
    kBadLayout,         // not one entry after another from the first byte, then the directory, then
                        // the end: bytes before, between or after them, entries that overlap, run past
                        // the archive or into the directory, or a count that disagrees with either
    kEncrypted,         // general purpose bit 0 or 6
    kCompressed,        // a method other than stored, or a compressed size other than the size
    kDataDescriptor,    // general purpose bit 3
    kExtraField,        // an extra field or an entry comment
    kOtherFlags,        // general purpose bits other than 11 (and those above)
    kHeadersDisagree,   // the directory's header says otherwise than the entry's own: versions,
                        // flags, time, CRC, sizes, name, or the place of the entry
    kBadInfo,           // a time, version or attribute outside IsZipEntryInfo (a directory, a link)
    kBadName,           // a name CheckZipName refuses (`name` says why)
    kSameName,          // two names that are one to Windows
    kBadCrc,            // an entry's bytes do not have the CRC both headers give
};

// The entries of an archive ReadZip read: views into its bytes, in order.
// The array is a block of its own, released with the value.
class ZipArchive {
public:
    ZipArchive() = default;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    ZipProblem problem = ZipProblem::kNone;
    int32_t entry = -1;                             // the entry at fault, where the problem is one entry's
    ZipNameProblem name = ZipNameProblem::kNone;    // why, for kBadName
    int32_t count = 0;                              // 0 unless problem is kNone
    const ZipEntry* entries = nullptr;

private:
    friend void ReadZip(BytesRef zip, ZipArchive* archive);
    ZipEntry* block_ = nullptr;
};

// Reads `zip` whole: every entry, or a problem and none.
void ReadZip(BytesRef zip, ZipArchive* archive);

enum class ZipWriteProblem {
    kNone,
    kTooManyEntries,
    kBadName,     // `name` says why
    kBadInfo,
    kSameName,    // `entry` is the later of the two
    kTooLarge,    // the archive would not fit an int32
};

struct ZipWritten {
    ZipWriteProblem problem;
    int32_t entry;            // the entry at fault, or -1
    ZipNameProblem name;
    ByteSet zip;              // empty unless problem is kNone
};

// The archive of `count` entries, in order; refuses, writing nothing, what
// ReadZip would refuse.
ZipWritten WriteZip(const ZipEntry* entries, int32_t count);

// WriteZip in two steps, for a writer that lays the archive out in a block
// of its own (sealing writes it straight into the sealed file): WriteZip's
// checks and the archive's length (`zip` stays empty; `length` 0 on a
// problem), then the archive itself into `out`, which holds `length` bytes.
ZipWritten MeasureZip(const ZipEntry* entries, int32_t count, int32_t* length);
void WriteZipInto(const ZipEntry* entries, int32_t count, uint8_t* out, int32_t length);

}  // namespace vesperin
