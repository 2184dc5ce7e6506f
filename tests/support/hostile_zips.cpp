// The hostile archives (tests/support/hostile_zips.h), each built by a raw
// writer that checks nothing, from the genuine archive's entries with one
// change.
#include "tests/support/hostile_zips.h"

#include <zlib.h>

#include <cstring>

#include "strong/age_file.h"
#include "strong/age_scrypt.h"
#include "strong/crc32.h"
#include "strong/strong_file.h"
#include "strong/tlock.h"
#include "tests/support/byte_views.h"

namespace vesperin {
namespace {

// One entry as the raw writer lays it out; every field can be made wrong.
struct RawEntry {
    // The name in the local header, and also in the directory unless centralName is set.
    std::string name;
    std::string data;  // the bytes after the local header and name
    // By default: version needed 10, only the UTF-8 name flag (bit 11), and method 0, which means
    // stored.
    uint16_t needed = 10, flags = 0x0800, method = 0;
    uint32_t modified = 0x58A16000;  // 2024-05-01 12:00:00
    // The high byte 3 marks a Unix host, so the high half of attributes is read as a Unix mode.
    uint16_t madeBy = 0x033F;
    // A regular file with mode 0644 in the high 16 bits; the low MS-DOS byte is zero.
    uint32_t attributes = 0100644u << 16;
    // Set to differ from what the data gives.
    bool crcGiven = false;
    // Used only when crcGiven is true; otherwise Build computes the CRC of data.
    uint32_t crc = 0;
    int64_t size = -1;              // both headers' sizes (-1: the data's)
    int64_t compressed = -1;        // both headers' compressed sizes (-1: the size)
    std::string centralName;        // the directory's name, when it differs
    // These are added to the directory record only: the CRC delta to its CRC, the size delta to
    // both its sizes, and the offset delta to the header offset it points at. The local header
    // keeps the true values.
    int64_t centralCrcDelta = 0, centralSizeDelta = 0, offsetDelta = 0;
    // Each length field in the headers is written from the length of the matching string.
    std::string localExtra, centralExtra, comment;
    std::string after;              // bytes after the data: a descriptor, junk
    bool localZeroes = false;       // the local header's CRC and sizes zero (a data descriptor follows)
};

// A whole archive. Every part the layout allows can be altered or given stray bytes.
struct RawZip {
    std::string before;     // bytes before the first entry
    std::vector<RawEntry> entries;
    std::vector<int> directory;  // which entries the directory lists, in order (empty: all)
    std::string between;    // bytes between the last entry and the directory
    // Added to the number of listed records for both counts in the end record. It is ignored when
    // countOverride is 0 or more.
    int64_t countDelta = 0;
    // Written to both disk-number fields of the end record.
    uint16_t disk = 0;
    std::string comment;    // the archive's
    std::string after;      // bytes after the end record
    // When 0 or more, it replaces the computed count outright.
    int64_t countOverride = -1;
};

// Writes v little-endian and keeps only its low 16 bits. For example, 0x1234 goes out as 0x34 then
// 0x12.
void Put16(std::string* s, uint64_t v) {
    s->push_back(static_cast<char>(v & 0xFF));
    s->push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Writes the low half first, so the 32 bits go out little-endian. A negative sum, such as a size
// plus a delta of -1, is written as its low 32 bits.
void Put32(std::string* s, uint64_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, (v >> 16) & 0xFFFF);
}

uint32_t CrcOf(const std::string& data) { return Crc32().Of(Bytes(data)); }

// For each entry in order, lays out the local header, name, local extra, data and after bytes.
// Then come the between bytes, one directory record per listed index, and finally the end record,
// its comment and the after bytes. Nothing is checked along the way.
std::string Build(const RawZip& z) {
    std::string out = z.before;
    std::vector<uint32_t> offsets;
    for (const RawEntry& e : z.entries) {
        // Each entry's offset is recorded before its header is written, so directory records can
        // point at it however the entries are listed or repeated.
        offsets.push_back(static_cast<uint32_t>(out.size()));
        const uint32_t crc = e.crcGiven ? e.crc : CrcOf(e.data);
        // A negative size means the data's real length; a negative compressed size means the same
        // value as size.
        const int64_t size = e.size >= 0 ? e.size : static_cast<int64_t>(e.data.size());
        const int64_t compressed = e.compressed >= 0 ? e.compressed : size;
        Put32(&out, 0x04034B50);
        Put16(&out, e.needed);
        Put16(&out, e.flags);
        Put16(&out, e.method);
        // The time half (the low 16 bits of modified) is written before the date half.
        Put16(&out, e.modified & 0xFFFF);
        Put16(&out, e.modified >> 16);
        // With localZeroes set, these three fields are zero here, while the directory record below
        // still carries the real values.
        Put32(&out, e.localZeroes ? 0 : crc);
        Put32(&out, e.localZeroes ? 0 : compressed);
        Put32(&out, e.localZeroes ? 0 : size);
        Put16(&out, e.name.size());
        Put16(&out, e.localExtra.size());
        // The after bytes sit between this entry's data and the next local header, where a
        // descriptor or junk would go.
        out += e.name + e.localExtra + e.data + e.after;
    }
    out += z.between;
    // The directory's start is taken after the between bytes, so those bytes belong to no record.
    const size_t directoryStart = out.size();
    std::vector<int> listed = z.directory;
    // An empty list means every entry once, in order. So a directory with no records can only come
    // from an archive with no entries.
    if (listed.empty()) {
        for (size_t i = 0; i < z.entries.size(); ++i) listed.push_back(static_cast<int>(i));
    }
    for (int i : listed) {
        // i indexes the entries, so a repeated index writes a second record pointing at the same
        // offset.
        const RawEntry& e = z.entries[i];
        const uint32_t crc = e.crcGiven ? e.crc : CrcOf(e.data);
        const int64_t size = e.size >= 0 ? e.size : static_cast<int64_t>(e.data.size());
        const int64_t compressed = e.compressed >= 0 ? e.compressed : size;
        const std::string name = e.centralName.empty() ? e.name : e.centralName;
        Put32(&out, 0x02014B50);
        Put16(&out, e.madeBy);
        Put16(&out, e.needed);
        Put16(&out, e.flags);
        Put16(&out, e.method);
        Put16(&out, e.modified & 0xFFFF);
        Put16(&out, e.modified >> 16);
        // The deltas are applied only here, so the two headers disagree by exactly the delta.
        Put32(&out, crc + e.centralCrcDelta);
        Put32(&out, compressed + e.centralSizeDelta);
        Put32(&out, size + e.centralSizeDelta);
        Put16(&out, name.size());
        Put16(&out, e.centralExtra.size());
        Put16(&out, e.comment.size());
        // The disk where the file starts and the internal attributes, both zero.
        Put16(&out, 0);
        Put16(&out, 0);
        Put32(&out, e.attributes);
        // offsetDelta moves the pointer off the true header; for example, 2 points two bytes into
        // it.
        Put32(&out, offsets[i] + e.offsetDelta);
        out += name + e.centralExtra + e.comment;
    }
    // Worked example: the genuine archive lists 2 records, so count is 2. countDelta 1 makes it 3,
    // and countOverride 65534 gives 65534 whatever is listed.
    const uint64_t count = z.countOverride >= 0 ? static_cast<uint64_t>(z.countOverride)
                                                : static_cast<uint64_t>(listed.size() + z.countDelta);
    // The size covers only the records, not the between bytes before them.
    const size_t directoryBytes = out.size() - directoryStart;
    Put32(&out, 0x06054B50);
    // The same number is written for this disk and for the directory's disk.
    Put16(&out, z.disk);
    Put16(&out, z.disk);
    Put16(&out, count);
    Put16(&out, count);
    Put32(&out, directoryBytes);
    Put32(&out, directoryStart);
    // The comment's length goes in the end record, then the comment itself, then the after bytes.
    Put16(&out, z.comment.size());
    return out + z.comment + z.after;
}

// Two short lines of UTF-8 text, used as the letter's words.
const char kWords[] =
    "\xE5\xB0\x8F\xE9\x9B\xA8\xEF\xBC\x9A\n"  // 小雨：
    "\xE7\x94\x9F\xE6\x97\xA5\xE5\xBF\xAB\xE4\xB9\x90\xEF\xBC\x81\n";  // 生日快乐！

// A JPEG's first bytes and some more: what a photo starts with.
std::string Photo() {
    // The 20-byte head is built with an explicit length because it holds zero bytes.
    std::string photo("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    // Adding 2000 varied bytes and the two closing bytes makes 2022 bytes in all, so index 100,
    // used by crc-wrong, lies inside.
    for (int i = 0; i < 2000; ++i) photo.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
    return photo + std::string("\xFF\xD9", 2);
}

// The words entry comes first, named kLetterTextName, then the photo. Each hostile archive is this
// archive with one change.
RawZip Genuine() {
    RawZip z;
    RawEntry words;
    words.name = kLetterTextName;
    words.data = kWords;
    RawEntry photo;
    photo.name = "photo.jpg";
    photo.data = Photo();
    z.entries = {words, photo};
    return z;
}

// The genuine archive with its photo (entry 1) changed by `change`.
template <typename F>
std::string WithPhoto(F change) {
    // Genuine is rebuilt on each call, so one case's change never reaches another.
    RawZip z = Genuine();
    // entries[1] is the photo.
    change(z.entries[1]);
    return Build(z);
}

template <typename F>
std::string With(F change) {
    RawZip z = Genuine();
    change(z);
    return Build(z);
}

// Renames only the photo, so the words stay first and unchanged.
std::string Named(const std::string& name) {
    return WithPhoto([&](RawEntry& e) { e.name = name; });
}

// Two files beside the words, the second named `second`.
std::string TwoFiles(const std::string& first, const std::string& second) {
    // The result has three entries: the words, the photo renamed to first, and a copy named second
    // with other data. This lets two names beside the words collide.
    return With([&](RawZip& z) {
        z.entries[1].name = first;
        // The copy is taken after the rename and then renamed, so both keep all of the photo's
        // other fields.
        RawEntry other = z.entries[1];
        other.name = second;
        other.data = "another photo";
        z.entries.push_back(other);
    });
}

std::string RawDeflate(const std::string& data) {
    z_stream s{};
    // Window bits of -15 ask zlib for raw deflate, with no zlib header or trailer: the form a
    // method-8 entry holds.
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The output gets room for the input size plus 64 bytes. A single call with Z_FINISH writes
    // the whole stream, and the string is then trimmed to total_out.
    std::string out(data.size() + 64, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

}  // namespace

// The unaltered archive, as built from Genuine.
std::string GenuineLetterArchive() { return Build(Genuine()); }

// Each case gives an id, a description and the archive's bytes. It also gives the ZipProblem the
// reader must report and the problem the letter checks must give. Archives that are valid as ZIPs
// expect kNone and a letter problem instead.
std::vector<HostileZip> HostileZips() {
    using Z = ZipProblem;
    using L = LetterArchiveProblem;
    // Any failure at the archive level reaches the letter as kBadArchive.
    const L bad = L::kBadArchive;
    std::vector<HostileZip> t = {
        // Names that would write elsewhere, or another file, than they say.
        {"name-parent-path", "a name climbing out of the folder (../)", Named("../photo.jpg"), Z::kBadName, bad},
        {"name-parent-backslash", "a name climbing out with backslashes", Named("..\\..\\photo.jpg"), Z::kBadName, bad},
        {"name-absolute", "an absolute path", Named("/home/photo.jpg"), Z::kBadName, bad},
        {"name-drive", "a drive letter", Named("C:photo.jpg"), Z::kBadName, bad},
        {"name-stream", "an NTFS stream (:)", Named("photo.jpg:hidden"), Z::kBadName, bad},
        {"name-folder", "a folder in the name", Named("photos/photo.jpg"), Z::kBadName, bad},
        {"name-dot-dot", "the name \"..\"", Named(".."), Z::kBadName, bad},
        {"name-device-con", "the device CON", Named("CON"), Z::kBadName, bad},
        {"name-device-nul-ext", "the device NUL with an extension", Named("nul.jpg"), Z::kBadName, bad},
        {"name-device-com1", "the device COM1, mixed case", Named("Com1.tar.gz"), Z::kBadName, bad},
        {"name-device-lpt9", "the device LPT9", Named("lpt9"), Z::kBadName, bad},
        {"name-device-com-superscript", "the device COM\xC2\xB9", Named("COM\xC2\xB9.txt"), Z::kBadName, bad},
        {"name-device-blank", "a device with a blank before its extension", Named("aux .txt"), Z::kBadName, bad},
        {"name-trailing-dot", "a trailing dot", Named("photo.jpg."), Z::kBadName, bad},
        {"name-trailing-space", "a trailing space", Named("photo.jpg "), Z::kBadName, bad},
        {"name-question-mark", "a character Windows forbids (?)", Named("why?.jpg"), Z::kBadName, bad},
        {"name-star", "a character Windows forbids (*)", Named("*.jpg"), Z::kBadName, bad},
        {"name-pipe-quote", "characters Windows forbids (| and \")", Named("a|\"b\".jpg"), Z::kBadName, bad},
        {"name-angle", "characters Windows forbids (< >)", Named("<photo>.jpg"), Z::kBadName, bad},
        {"name-control", "a control character", Named("photo\x01.jpg"), Z::kBadName, bad},
        {"name-nul", "a NUL byte", Named(std::string("photo.jpg\0.exe", 14)), Z::kBadName, bad},
        {"name-c1-control", "a C1 control character (U+0085)", Named("photo\xC2\x85.jpg"), Z::kBadName, bad},
        {"name-bidi-override", "a right-to-left override hiding .exe", Named("photo\xE2\x80\xAEgpj.exe"),
         Z::kBadName, bad},
        {"name-not-utf8", "bytes that are no UTF-8", Named("\xD5\xD5\xC6\xAC.jpg"), Z::kBadName, bad},
        {"name-overlong-slash", "an overlong UTF-8 slash", Named("..\xC0\xAFphoto.jpg"), Z::kBadName, bad},
        {"name-surrogate", "an encoded surrogate", Named("\xED\xA0\x80.jpg"), Z::kBadName, bad},
        {"name-too-long", "101 UTF-16 units, too long for a folder on Windows", Named(std::string(97, 'a') + ".jpg"),
         Z::kBadName, bad},
        {"name-empty", "an empty name", Named(""), Z::kBadName, bad},
        {"name-same-case", "two names that differ only in case", TwoFiles("Photo.jpg", "photo.JPG"), Z::kSameName,
         bad},
        {"name-same", "the same name twice", TwoFiles("photo.jpg", "photo.jpg"), Z::kSameName, bad},
        {"name-same-fullwidth", "full-width letters differing only in case",
         TwoFiles("\xEF\xBC\xA1.jpg", "\xEF\xBD\x81.jpg"), Z::kSameName, bad},
        {"name-same-cyrillic", "Cyrillic names differing only in case",
         TwoFiles("\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE.jpg", "\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg"), Z::kSameName, bad},
        {"name-same-as-letter", "a file named as the words' entry", Named("LETTER.TXT"), Z::kSameName, bad},
        {"name-differs-in-directory", "the directory names the entry otherwise",
         WithPhoto([](RawEntry& e) { e.centralName = "../photo.jpg"; }), Z::kHeadersDisagree, bad},
        // Sizes, CRCs and places that disagree.
        {"crc-wrong", "bytes whose CRC is not the one both headers give",
         WithPhoto([](RawEntry& e) { e.data[100] = static_cast<char>(e.data[100] ^ 1); e.crcGiven = true;
                                     // Byte 100 of the data is flipped, while both headers keep
                                     // the CRC of the unaltered photo. The headers agree, and only
                                     // the data fails its CRC.
                                     e.crc = CrcOf(Photo()); }),
         Z::kBadCrc, bad},
        {"crc-disagree", "the directory's CRC differs from the entry's",
         WithPhoto([](RawEntry& e) { e.centralCrcDelta = 1; }), Z::kHeadersDisagree, bad},
        {"size-disagree", "the directory's size differs from the entry's",
         WithPhoto([](RawEntry& e) { e.centralSizeDelta = -1; }), Z::kHeadersDisagree, bad},
        {"size-past-data", "an entry whose size runs into the directory",
         WithPhoto([](RawEntry& e) { e.size = static_cast<int64_t>(e.data.size()) + 40; }), Z::kBadLayout, bad},
        {"size-short", "an entry whose size stops short of its bytes",
         WithPhoto([](RawEntry& e) { e.size = static_cast<int64_t>(e.data.size()) - 10; }), Z::kBadLayout, bad},
        {"offset-elsewhere", "the directory points at another place",
         WithPhoto([](RawEntry& e) { e.offsetDelta = 2; }), Z::kHeadersDisagree, bad},
        {"entries-overlap", "two directory records for one entry",
         With([](RawZip& z) { z.directory = {0, 1, 1}; }), Z::kBadLayout, bad},
        {"entry-unlisted", "an entry the directory does not list",
         With([](RawZip& z) { z.directory = {0}; }), Z::kBadLayout, bad},
        {"count-too-high", "an end record counting more entries than there are",
         With([](RawZip& z) { z.countDelta = 1; }), Z::kBadLayout, bad},
        {"count-65534", "an end record claiming 65,534 entries", With([](RawZip& z) { z.countOverride = 65534; }),
         Z::kTooManyEntries, bad},
        {"junk-before", "a program's bytes before the first entry (a self-extractor)",
         With([](RawZip& z) { z.before = std::string("MZ\x90\x00", 4) + std::string(60, 'x'); }), Z::kBadLayout,
         bad},
        {"junk-between", "bytes between two entries", With([](RawZip& z) { z.entries[0].after = "junk"; }),
         Z::kBadLayout, bad},
        {"junk-before-directory", "bytes between the entries and the directory",
         With([](RawZip& z) { z.between = std::string(16, '\0'); }), Z::kBadLayout, bad},
        {"junk-after", "bytes after the end record", With([](RawZip& z) { z.after = "trailing"; }), Z::kNoEnd, bad},
        {"archive-comment", "a comment after the end record", With([](RawZip& z) { z.comment = "hello"; }),
         Z::kNoEnd, bad},
        {"multi-disk", "an end record of a second disk", With([](RawZip& z) { z.disk = 1; }), Z::kNoEnd, bad},
        // What this form never holds.
        {"encrypted", "an encrypted entry (bit 0)", WithPhoto([](RawEntry& e) { e.flags |= 1; }), Z::kEncrypted,
         bad},
        {"deflated", "a deflated entry",
         WithPhoto([](RawEntry& e) {
             // The CRC and size stay those of the unpacked bytes, while compressed is the packed
             // length. Method 8 and version needed 20 complete the headers.
             const std::string packed = RawDeflate(e.data);
             e.crcGiven = true;
             e.crc = CrcOf(e.data);
             e.size = static_cast<int64_t>(e.data.size());
             e.compressed = static_cast<int64_t>(packed.size());
             e.data = packed;
             e.method = 8;
             e.needed = 20;
         }),
         Z::kCompressed, bad},
        {"stored-sizes-differ", "a stored entry whose two sizes differ",
         WithPhoto([](RawEntry& e) { e.compressed = static_cast<int64_t>(e.data.size()); e.size = 5; }),
         Z::kCompressed, bad},
        {"data-descriptor", "a data descriptor after the bytes (bit 3)",
         WithPhoto([](RawEntry& e) {
             // Sets flag bit 3 and zeroes the local CRC and sizes. A descriptor follows the data:
             // its signature, the CRC and the two sizes. The directory record still holds the real
             // values.
             e.flags |= 8;
             e.localZeroes = true;
             std::string d;
             Put32(&d, 0x08074B50);
             Put32(&d, CrcOf(e.data));
             Put32(&d, e.data.size());
             Put32(&d, e.data.size());
             e.after = d;
         }),
         Z::kDataDescriptor, bad},
        {"zip64", "zip64 sizes in an extra field",
         WithPhoto([](RawEntry& e) {
             // A zip64 extra field with id 1 and 16 bytes of body: the size and the compressed
             // size, each as 8 bytes with the low half first. Both 32-bit size fields read
             // 0xFFFFFFFF, and version needed is 45.
             std::string x;
             Put16(&x, 1);
             Put16(&x, 16);
             Put32(&x, e.data.size());
             Put32(&x, 0);
             Put32(&x, e.data.size());
             Put32(&x, 0);
             e.size = 0xFFFFFFFF;
             e.compressed = 0xFFFFFFFF;
             e.localExtra = x;
             e.centralExtra = x;
             e.needed = 45;
         }),
         Z::kZip64, bad},
        {"extra-field", "an extra field (a time stamp)",
         WithPhoto([](RawEntry& e) { e.localExtra = std::string("UT\x05\x00\x01\x00\x00\x00\x00", 9); }),
         Z::kExtraField, bad},
        {"entry-comment", "a comment on an entry", WithPhoto([](RawEntry& e) { e.comment = "note"; }),
         Z::kExtraField, bad},
        {"other-flags", "a flag this form never sets (bit 1)", WithPhoto([](RawEntry& e) { e.flags |= 2; }),
         Z::kOtherFlags, bad},
        {"folder-entry", "an entry that is a folder (MS-DOS attribute)",
         WithPhoto([](RawEntry& e) { e.attributes = 0x10; }), Z::kBadInfo, bad},
        {"unix-link", "an entry that is a symbolic link",
         WithPhoto([](RawEntry& e) { e.madeBy = 0x0314; e.attributes = 0120777u << 16; e.data = "/etc/passwd"; }),
         Z::kBadInfo, bad},
        {"unix-setuid", "a set-user-id program",
         WithPhoto([](RawEntry& e) { e.madeBy = 0x0314; e.attributes = 0104755u << 16; }), Z::kBadInfo, bad},
        {"hidden-system", "a hidden system file", WithPhoto([](RawEntry& e) { e.attributes = 0x06; }), Z::kBadInfo,
         bad},
        {"bad-date", "a 13th month", WithPhoto([](RawEntry& e) { e.modified = (44u << 9 | 13u << 5 | 1u) << 16; }),
         Z::kBadInfo, bad},
        {"no-utf8-flag", "a Chinese name without the UTF-8 flag",
         WithPhoto([](RawEntry& e) { e.name = "\xE7\x85\xA7\xE7\x89\x87.jpg"; e.flags = 0; }), Z::kBadInfo, bad},
        {"version-needed-45", "a version needed that says zip64",
         WithPhoto([](RawEntry& e) { e.needed = 45; }), Z::kBadInfo, bad},
        // The letter's own rules.
        {"words-not-first", "the words after a file",
         With([](RawZip& z) { std::swap(z.entries[0], z.entries[1]); }), Z::kNone, L::kNoWords},
        {"words-missing", "no words at all", With([](RawZip& z) { z.entries.erase(z.entries.begin()); }), Z::kNone,
         L::kNoWords},
        {"words-other-case", "the words' entry named in upper case",
         With([](RawZip& z) { z.entries[0].name = "LETTER.TXT"; }), Z::kNone, L::kNoWords},
        {"words-not-utf8", "words that are no UTF-8",
         With([](RawZip& z) { z.entries[0].data = "\xC4\xE3\xBA\xC3"; }), Z::kNone, L::kWordsNotUtf8},
        {"words-with-nul", "words holding U+0000",
         With([](RawZip& z) { z.entries[0].data = std::string("a\0b", 3); }), Z::kNone, L::kWordsHaveZero},
        {"words-alone", "the words and no file", With([](RawZip& z) { z.entries.pop_back(); }), Z::kNone,
         L::kNoFiles},
        {"empty-archive", "an archive of nothing", With([](RawZip& z) { z.entries.clear(); }), Z::kNone,
         L::kNoWords},
        {"words-too-long", "16 MiB and one byte of words",
         With([](RawZip& z) { z.entries[0].data = std::string(kStrongLetterMaxBytes + 1, 'a'); }), Z::kNone,
         L::kWordsTooLong},
    };
    // 1,001 files beside the words, all real: one more than a letter holds.
    RawZip many = Genuine();
    // Adds kLetterMaxFiles one-byte entries named p1.jpg upward. With the photo, that makes
    // kLetterMaxFiles + 1 files beside the words, each with a distinct name.
    for (int i = 1; i <= kLetterMaxFiles; ++i) {
        RawEntry e = many.entries[1];
        e.name = "p" + std::to_string(i) + ".jpg";
        e.data = "x";
        many.entries.push_back(e);
    }
    // Every entry is valid; only the number of entries is over the limit.
    t.push_back({"files-1001", "1,001 files", Build(many), Z::kTooManyEntries, bad});
    return t;
}

// Builds a sealed file that declares files. Without a password, plain is sealed once, under a
// tlock stanza. With a password, it is first sealed under a scrypt stanza, and that result is
// sealed under the tlock stanza. The age file is then assembled with the viewer and the tail. If
// either wrap fails, it returns an empty string.
std::string SealPlainAsLetterWithFiles(const std::string& plain, const ChainInfo& chain, uint64_t round,
                                       const std::string& relay, const std::string& viewer,
                                       const std::string& password) {
    // Fixed bytes 1 to 96 make the output the same on every run. Each call takes its bytes from a
    // different offset into them.
    uint8_t random[96];
    for (int i = 0; i < 96; ++i) random[i] = static_cast<uint8_t>(i + 1);
    const uint8_t* fileKey = random;
    std::string layer = plain;
    // The bytes at random+32 go both to WrapScrypt and as the inner SealAgeFile's key. The inner
    // file then becomes the layer that the outer file seals.
    if (!password.empty()) {
        WrappedStanza scrypt;
        if (!WrapScrypt(Bytes(password), random + 48, 10, random + 32, &scrypt)) return std::string();
        const AgeStanzaToWrite stanzas[] = {scrypt};
        layer = Str(SealAgeFile(stanzas, 1, random + 32, random + 64, Bytes(plain)));
    }
    WrappedStanza lock;
    // The outer file key is the first bytes of random, wrapped by the tlock stanza for the given
    // chain and round.
    if (!WrapTlock(chain, round, fileKey, random + 16, &lock)) return std::string();
    const AgeStanzaToWrite stanzas[] = {lock};
    const ByteSet age = SealAgeFile(stanzas, 1, fileKey, random + 80, Bytes(layer));
    // The tail starts zeroed. It then records the chain, whether the inner password layer exists,
    // that files are present, and a single relay.
    StrongTail tail{};
    tail.chain = chain;
    tail.password = !password.empty();
    tail.files = true;
    tail.relayCount = 1;
    tail.relays[0] = Bytes(relay);
    return Str(AssembleStrongFile(Bytes(viewer), age, tail));
}

}  // namespace vesperin
