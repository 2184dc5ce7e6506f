// The letter's archive: one writer, one reader, the same rules (strong/zip.h).
#include "strong/zip.h"

#include <cstring>
#include <new>

#include "runtime/datetime.h"
#include "runtime/utf8.h"
#include "strong/crc32.h"
#include "strong/little_endian.h"

namespace vesperin {
namespace {

constexpr int32_t kLocalHeaderBytes = 30;
constexpr int32_t kCentralHeaderBytes = 46;
constexpr int32_t kEndBytes = 22;
constexpr uint32_t kLocalSignature = 0x04034B50;    // "PK\3\4"
constexpr uint32_t kCentralSignature = 0x02014B50;  // "PK\1\2"
constexpr uint32_t kEndSignature = 0x06054B50;      // "PK\5\6"
constexpr uint16_t kUtf8Flag = 0x0800;

uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void Store16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// ---- names ----

// Lower-case letters whose upper case Windows also knows, in runs: with a
// delta of -1 every other code point from `first` is a lower-case letter
// just after its capital; otherwise each letter of the run is its capital
// plus -delta. Latin (with Extended-A and -B's pairs and Latin Extended
// Additional), Greek, Cyrillic and the full-width Latin letters a Chinese
// keyboard types; single letters and other scripts' are left out.
struct FoldRun {
    uint16_t first;
    uint8_t span;   // the run is first .. first + span
    int8_t delta;
};
const FoldRun kFoldRuns[] = {
    {0x0061, 25, -32}, {0x00E0, 22, -32}, {0x00F8, 6, -32},  {0x0101, 46, -1},  {0x0133, 4, -1},
    {0x013A, 14, -1},  {0x014B, 44, -1},  {0x017A, 4, -1},   {0x0183, 2, -1},   {0x01A1, 4, -1},
    {0x01B4, 2, -1},   {0x01CE, 14, -1},  {0x01DF, 16, -1},  {0x01F9, 38, -1},  {0x0223, 16, -1},
    {0x0247, 8, -1},   {0x0371, 2, -1},   {0x03AD, 2, -37},  {0x03B1, 16, -32}, {0x03C3, 8, -32},
    {0x03CD, 1, -63},  {0x03D9, 22, -1},  {0x0430, 31, -32}, {0x0450, 15, -80}, {0x0461, 32, -1},
    {0x048B, 52, -1},  {0x04C2, 12, -1},  {0x04D1, 94, -1},  {0x1E01, 148, -1}, {0x1EA1, 94, -1},
    {0xFF41, 25, -32},
};

char32_t Fold(char32_t c) {
    for (const FoldRun& run : kFoldRuns) {
        if (c < run.first || c > char32_t{run.first} + run.span) continue;
        if (run.delta != -1) return c + static_cast<char32_t>(run.delta);
        return (c - run.first) % 2 == 0 ? c - 1 : c;
    }
    return c;
}

// Two names (each UTF-8, as CheckZipName takes them) in the order of their
// folded code points.
int CompareFolded(BytesRef a, BytesRef b) {
    int32_t i = 0, j = 0;
    while (i < a.n && j < b.n) {
        const Utf8Character x = DecodeUtf8(a.p + i, a.n - i);
        const Utf8Character y = DecodeUtf8(b.p + j, b.n - j);
        const char32_t fx = Fold(x.codePoint), fy = Fold(y.codePoint);
        if (fx != fy) return fx < fy ? -1 : 1;
        i += x.length;
        j += y.length;
    }
    return (i < a.n) - (j < b.n);
}

bool IsReserved(char32_t c) {
    switch (c) {
        case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*': return true;
        default: return false;
    }
}

bool IsReordering(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

char AsciiUpper(uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); }

// True when `stem` (the name up to its first dot, blanks after it dropped,
// as Windows takes it) names a device.
bool IsDeviceStem(BytesRef stem) {
    static const char kDevices[][8] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    char s[8] = {};
    if (stem.n < 3 || stem.n > 7) return false;
    for (int32_t i = 0; i < stem.n; ++i) s[i] = AsciiUpper(stem.p[i]);
    for (const char* device : kDevices) {
        if (std::memcmp(s, device, 8) == 0) return true;
    }
    const bool port = stem.n >= 4 && (std::memcmp(s, "COM", 3) == 0 || std::memcmp(s, "LPT", 3) == 0);
    if (!port) return false;
    if (stem.n == 4) return s[3] >= '0' && s[3] <= '9';
    // COM¹, COM², COM³ (U+00B9, U+00B2, U+00B3), which Windows reserves too.
    return stem.n == 5 && static_cast<uint8_t>(s[3]) == 0xC2 &&
           (static_cast<uint8_t>(s[4]) == 0xB9 || static_cast<uint8_t>(s[4]) == 0xB2 ||
            static_cast<uint8_t>(s[4]) == 0xB3);
}

bool IsAscii(BytesRef name) {
    for (int32_t i = 0; i < name.n; ++i) {
        if (name.p[i] >= 0x80) return false;
    }
    return true;
}

// ---- the entries' info ----

bool IsDosTime(uint32_t modified) {
    const uint32_t date = modified >> 16, time = modified & 0xFFFF;
    const int32_t year = 1980 + static_cast<int32_t>(date >> 9);
    const int32_t month = static_cast<int32_t>((date >> 5) & 15);
    const int32_t day = static_cast<int32_t>(date & 31);
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    return (time >> 11) <= 23 && ((time >> 5) & 63) <= 59 && (time & 31) <= 29;
}

// ---- sorting the names ----

// Heap sort of entry numbers by folded name: the names are compared
// O(n log n) times whatever their order, against a table built on purpose.
void SiftDown(int32_t* order, int32_t root, int32_t count, const ZipEntry* entries) {
    for (;;) {
        int32_t child = 2 * root + 1;
        if (child >= count) return;
        if (child + 1 < count && CompareFolded(entries[order[child]].name, entries[order[child + 1]].name) < 0) ++child;
        if (CompareFolded(entries[order[root]].name, entries[order[child]].name) >= 0) return;
        const int32_t t = order[root];
        order[root] = order[child];
        order[child] = t;
        root = child;
    }
}

// The later of the first two entries whose names are one to Windows, or -1.
int32_t FirstSameName(const ZipEntry* entries, int32_t count) {
    if (count < 2) return -1;
    int32_t* order = static_cast<int32_t*>(Allocate(count * static_cast<int32_t>(sizeof(int32_t))));
    for (int32_t i = 0; i < count; ++i) order[i] = i;
    for (int32_t i = count / 2 - 1; i >= 0; --i) SiftDown(order, i, count, entries);
    for (int32_t end = count - 1; end > 0; --end) {
        const int32_t t = order[0];
        order[0] = order[end];
        order[end] = t;
        SiftDown(order, 0, end, entries);
    }
    int32_t same = -1;
    for (int32_t i = 1; i < count; ++i) {
        if (CompareFolded(entries[order[i - 1]].name, entries[order[i]].name) == 0) {
            const int32_t later = order[i - 1] > order[i] ? order[i - 1] : order[i];
            if (same < 0 || later < same) same = later;
        }
    }
    Release(order);
    return same;
}

// ---- the headers ----

// One entry's fields as its local header (and the directory's) hold them.
struct Fields {
    uint16_t needed, flags, method, time, date;
    uint32_t crc, compressed, size;
    uint16_t nameLength, extraLength;
};

Fields ReadFields(const uint8_t* p) {  // p at "version needed" of a local header
    Fields f;
    f.needed = Load16(p);
    f.flags = Load16(p + 2);
    f.method = Load16(p + 4);
    f.time = Load16(p + 6);
    f.date = Load16(p + 8);
    f.crc = Load32(p + 10);
    f.compressed = Load32(p + 14);
    f.size = Load32(p + 18);
    f.nameLength = Load16(p + 22);
    f.extraLength = Load16(p + 24);
    return f;
}

// What an entry's own header says that this layout never has.
ZipProblem FieldsProblem(const Fields& f) {
    if (f.compressed == 0xFFFFFFFF || f.size == 0xFFFFFFFF) return ZipProblem::kZip64;
    if ((f.flags & 0x0041) != 0) return ZipProblem::kEncrypted;
    if ((f.flags & 0x0008) != 0) return ZipProblem::kDataDescriptor;
    if ((f.flags & ~kUtf8Flag) != 0) return ZipProblem::kOtherFlags;
    if (f.method != 0 || f.compressed != f.size) return ZipProblem::kCompressed;
    if (f.extraLength != 0) return ZipProblem::kExtraField;
    return ZipProblem::kNone;
}

// Fields (from "version needed" on, 26 bytes) of an entry to write.
void WriteFields(uint8_t* p, const ZipEntry& e, uint32_t crc) {
    Store16(p, e.info.needed);
    Store16(p + 2, e.info.utf8Flag ? kUtf8Flag : 0);
    Store16(p + 4, 0);
    Store16(p + 6, e.info.modified & 0xFFFF);
    Store16(p + 8, e.info.modified >> 16);
    Store32(p + 10, crc);
    Store32(p + 14, static_cast<uint32_t>(e.data.n));
    Store32(p + 18, static_cast<uint32_t>(e.data.n));
    Store16(p + 22, static_cast<uint32_t>(e.name.n));
    Store16(p + 24, 0);
}

void Fail(ZipArchive* archive, ZipProblem problem, int32_t entry) {
    archive->problem = problem;
    archive->entry = entry;
}

}  // namespace

// ---- names and info ----

ZipNameProblem CheckZipName(BytesRef name) {
    if (name.n == 0) return ZipNameProblem::kEmpty;
    int32_t units = 0;
    int32_t stemEnd = -1;  // the first dot
    char32_t last = 0;
    for (int32_t i = 0; i < name.n;) {
        const Utf8Character c = DecodeUtf8(name.p + i, name.n - i);
        if (!c.valid) return ZipNameProblem::kNotUtf8;
        const char32_t v = c.codePoint;
        if (v < 0x20 || (v >= 0x7F && v <= 0x9F)) return ZipNameProblem::kControlCharacter;
        if (IsReserved(v)) return ZipNameProblem::kReservedCharacter;
        if (IsReordering(v)) return ZipNameProblem::kReorderingCharacter;
        if (v == '.' && stemEnd < 0) stemEnd = i;
        units += v >= 0x10000 ? 2 : 1;
        last = v;
        i += c.length;
    }
    if (units > kZipNameMaxUnits) return ZipNameProblem::kTooLong;
    if (last == '.' || last == ' ') return ZipNameProblem::kTrailingDotOrSpace;
    int32_t stem = stemEnd < 0 ? name.n : stemEnd;
    while (stem > 0 && name.p[stem - 1] == ' ') --stem;
    return IsDeviceStem(BytesRef(name.p, stem)) ? ZipNameProblem::kDeviceName : ZipNameProblem::kNone;
}

bool SameZipName(BytesRef a, BytesRef b) { return CompareFolded(a, b) == 0; }

bool IsZipEntryInfo(const ZipEntryInfo& info, BytesRef name) {
    const uint32_t system = info.madeBy >> 8;
    const uint32_t high = info.attributes >> 16;
    // A Unix mode, where there is one: a regular file (or no type), no set-id or sticky bit.
    const bool attributes = (info.attributes & 0xFFFF & ~0x21u) == 0 &&
                            (high == 0 || (system == 3 && (high & 0xF000) == (high & 0x8000) && (high & 0x0E00) == 0));
    return IsDosTime(info.modified) && (system == 0 || system == 3) && (info.madeBy & 0xFF) <= 63 &&
           (info.needed == 10 || info.needed == 20) && (info.utf8Flag || IsAscii(name)) && attributes;
}

uint32_t ZipTimeFromSeconds(int64_t localSeconds) {
    constexpr int64_t kFirst = 315532800;    // 1980-01-01 00:00:00
    constexpr int64_t kLast = 4354819198;    // 2107-12-31 23:59:58
    const DateTimeFields f =
        FieldsFromSeconds(localSeconds < kFirst ? kFirst : localSeconds > kLast ? kLast : localSeconds);
    const uint32_t date = static_cast<uint32_t>((f.year - 1980) << 9 | f.month << 5 | f.day);
    const uint32_t time = static_cast<uint32_t>(f.hour << 11 | f.minute << 5 | f.second / 2);
    return date << 16 | time;
}

// ---- reading ----

ZipArchive::~ZipArchive() { Release(block_); }

void ReadZip(BytesRef zip, ZipArchive* archive) {
    Release(archive->block_);
    archive->block_ = nullptr;
    archive->entries = nullptr;
    archive->count = 0;
    archive->problem = ZipProblem::kNone;
    archive->entry = -1;
    archive->name = ZipNameProblem::kNone;
    if (zip.n < kEndBytes) return Fail(archive, ZipProblem::kNoEnd, -1);
    const uint8_t* end = zip.p + zip.n - kEndBytes;
    if (Load32(end) != kEndSignature || Load16(end + 4) != 0 || Load16(end + 6) != 0 || Load16(end + 20) != 0 ||
        Load16(end + 8) != Load16(end + 10)) {
        return Fail(archive, ZipProblem::kNoEnd, -1);
    }
    const int32_t count = Load16(end + 10);
    const uint32_t directoryBytes = Load32(end + 12);
    const uint32_t directoryStart = Load32(end + 16);
    if (count == 0xFFFF || directoryBytes == 0xFFFFFFFF || directoryStart == 0xFFFFFFFF) {
        return Fail(archive, ZipProblem::kZip64, -1);
    }
    if (count > kZipMaxEntries) return Fail(archive, ZipProblem::kTooManyEntries, -1);
    const int64_t endAt = zip.n - kEndBytes;
    if (int64_t{directoryStart} + directoryBytes != endAt) return Fail(archive, ZipProblem::kBadLayout, -1);

    ZipEntry* entries =
        count > 0 ? static_cast<ZipEntry*>(Allocate(count * static_cast<int32_t>(sizeof(ZipEntry)))) : nullptr;
    for (int32_t i = 0; i < count; ++i) new (&entries[i]) ZipEntry();
    // The entries' own headers, one after another from the first byte.
    int64_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (at + kLocalHeaderBytes > directoryStart || Load32(zip.p + at) != kLocalSignature) {
            Release(entries);
            return Fail(archive, ZipProblem::kBadLayout, i);
        }
        const Fields f = ReadFields(zip.p + at + 4);
        const ZipProblem problem = FieldsProblem(f);
        if (problem != ZipProblem::kNone) {
            Release(entries);
            return Fail(archive, problem, i);
        }
        const int64_t name = at + kLocalHeaderBytes;
        const int64_t data = name + f.nameLength;
        if (data + f.size > directoryStart) {
            Release(entries);
            return Fail(archive, ZipProblem::kBadLayout, i);
        }
        ZipEntry& e = entries[i];
        e.name = BytesRef(zip.p + name, f.nameLength);
        e.data = BytesRef(zip.p + data, static_cast<int32_t>(f.size));
        e.info.modified = static_cast<uint32_t>(f.date) << 16 | f.time;
        e.info.needed = f.needed;
        e.info.utf8Flag = (f.flags & kUtf8Flag) != 0;
        at = data + f.size;
    }
    if (at != directoryStart) {
        Release(entries);
        return Fail(archive, ZipProblem::kBadLayout, -1);
    }
    // The directory: the same fields for each entry, in the same order,
    // pointing at it, and nothing after the last.
    for (int32_t i = 0; i < count; ++i) {
        ZipEntry& e = entries[i];
        const int64_t entryAt = e.name.p - zip.p - kLocalHeaderBytes;
        if (at + kCentralHeaderBytes > endAt || Load32(zip.p + at) != kCentralSignature) {
            Release(entries);
            return Fail(archive, ZipProblem::kBadLayout, i);
        }
        const uint8_t* h = zip.p + at;
        const int32_t nameLength = Load16(h + 28);
        if (Load16(h + 30) != 0 || Load16(h + 32) != 0) {  // an extra field or a comment
            Release(entries);
            return Fail(archive, ZipProblem::kExtraField, i);
        }
        // From "version needed" to the extra field's length, the directory's
        // header holds the entry's own header's fields in the same order.
        if (std::memcmp(h + 6, zip.p + entryAt + 4, 26) != 0 || Load16(h + 34) != 0 || Load16(h + 36) != 0 ||
            Load32(h + 42) != entryAt || at + kCentralHeaderBytes + nameLength > endAt ||
            std::memcmp(h + kCentralHeaderBytes, e.name.p, e.name.n) != 0) {
            Release(entries);
            return Fail(archive, ZipProblem::kHeadersDisagree, i);
        }
        e.info.madeBy = Load16(h + 4);
        e.info.attributes = Load32(h + 38);
        at += kCentralHeaderBytes + nameLength;
    }
    if (at != endAt) {
        Release(entries);
        return Fail(archive, ZipProblem::kBadLayout, -1);
    }
    // Names, info and bytes.
    const Crc32 crc;
    for (int32_t i = 0; i < count; ++i) {
        const ZipEntry& e = entries[i];
        const ZipNameProblem name = CheckZipName(e.name);
        ZipProblem problem = ZipProblem::kNone;
        if (name != ZipNameProblem::kNone) {
            problem = ZipProblem::kBadName;
            archive->name = name;
        } else if (!IsZipEntryInfo(e.info, e.name)) {
            problem = ZipProblem::kBadInfo;
        } else if (crc.Of(e.data) != Load32(e.name.p - kLocalHeaderBytes + 14)) {
            problem = ZipProblem::kBadCrc;
        }
        if (problem != ZipProblem::kNone) {
            Release(entries);
            return Fail(archive, problem, i);
        }
    }
    const int32_t same = FirstSameName(entries, count);
    if (same >= 0) {
        Release(entries);
        return Fail(archive, ZipProblem::kSameName, same);
    }
    archive->block_ = entries;
    archive->entries = entries;
    archive->count = count;
}

// ---- writing ----

ZipWritten MeasureZip(const ZipEntry* entries, int32_t count, int32_t* length) {
    ZipWritten written{ZipWriteProblem::kNone, -1, ZipNameProblem::kNone, ByteSet()};
    *length = 0;
    if (count < 0 || count > kZipMaxEntries) {
        written.problem = ZipWriteProblem::kTooManyEntries;
        return written;
    }
    int64_t total = kEndBytes;
    for (int32_t i = 0; i < count; ++i) {
        const ZipEntry& e = entries[i];
        written.entry = i;
        written.name = CheckZipName(e.name);
        if (written.name != ZipNameProblem::kNone) {
            written.problem = ZipWriteProblem::kBadName;
            return written;
        }
        if (!IsZipEntryInfo(e.info, e.name)) {
            written.problem = ZipWriteProblem::kBadInfo;
            return written;
        }
        total += kLocalHeaderBytes + kCentralHeaderBytes + 2 * int64_t{e.name.n} + e.data.n;
    }
    written.entry = FirstSameName(entries, count);
    if (written.entry >= 0) {
        written.problem = ZipWriteProblem::kSameName;
        return written;
    }
    if (total > INT32_MAX) {
        written.problem = ZipWriteProblem::kTooLarge;
        return written;
    }
    written.entry = -1;
    *length = static_cast<int32_t>(total);
    return written;
}

void WriteZipInto(const ZipEntry* entries, int32_t count, uint8_t* out, int32_t length) {
    const int32_t total = length;
    uint8_t* p = out;
    const Crc32 crc;
    // The entries first, their CRCs kept in the directory's place for now.
    uint8_t* directory = out + total - kEndBytes;
    for (int32_t i = 0; i < count; ++i) directory -= kCentralHeaderBytes + entries[i].name.n;
    const uint8_t* directoryStart = directory;
    for (int32_t i = 0; i < count; ++i) {
        const ZipEntry& e = entries[i];
        const uint32_t entryAt = static_cast<uint32_t>(p - out);
        // The bytes and their CRC in one pass, then the header that holds it.
        const uint32_t sum = crc.CopyOf(p + kLocalHeaderBytes + e.name.n, e.data);
        Store32(p, kLocalSignature);
        WriteFields(p + 4, e, sum);
        std::memcpy(p + kLocalHeaderBytes, e.name.p, e.name.n);
        p += kLocalHeaderBytes + e.name.n + e.data.n;
        Store32(directory, kCentralSignature);
        Store16(directory + 4, e.info.madeBy);
        WriteFields(directory + 6, e, sum);
        std::memset(directory + 32, 0, 6);  // no comment, disk 0, no internal attributes
        Store32(directory + 38, e.info.attributes);
        Store32(directory + 42, entryAt);
        std::memcpy(directory + kCentralHeaderBytes, e.name.p, e.name.n);
        directory += kCentralHeaderBytes + e.name.n;
    }
    // The end record (its disk numbers and comment length zero).
    std::memset(directory, 0, kEndBytes);
    Store32(directory, kEndSignature);
    Store16(directory + 8, static_cast<uint32_t>(count));
    Store16(directory + 10, static_cast<uint32_t>(count));
    Store32(directory + 12, static_cast<uint32_t>(directory - directoryStart));
    Store32(directory + 16, static_cast<uint32_t>(directoryStart - out));
}

ZipWritten WriteZip(const ZipEntry* entries, int32_t count) {
    int32_t length = 0;
    ZipWritten written = MeasureZip(entries, count, &length);
    if (written.problem != ZipWriteProblem::kNone) return written;
    written.zip = ByteSet::Make(length);
    WriteZipInto(entries, count, written.zip.MutableData(), length);
    return written;
}

}  // namespace vesperin
