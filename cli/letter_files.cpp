// A letter's files on the command line: see cli/letter_files.h.
#include "cli/letter_files.h"

#include "cli/command_table.h"
#include "cli/local_time.h"
#include "cli/system.h"
#include "strong/secrets.h"

namespace vesperin::cli {

// Each case returns a clause starting "its name" so callers can put the file in front. kNone, and
// any value outside the cases, fall to the generic clause.
std::string DescribeNameProblem(ZipNameProblem problem) {
    switch (problem) {
        case ZipNameProblem::kEmpty: return "its name is empty";
        case ZipNameProblem::kTooLong:
            return "its name is longer than " + std::to_string(kZipNameMaxUnits) +
                   " UTF-16 units, more than a path under most folders leaves Windows: shorten it";
        case ZipNameProblem::kNotUtf8: return "its name is not UTF-8";
        case ZipNameProblem::kControlCharacter: return "its name holds a control character";
        case ZipNameProblem::kReservedCharacter:
            return "its name holds one of < > : \" / \\ | ? *, which Windows takes for no part of a file's name";
        case ZipNameProblem::kReorderingCharacter:
            return "its name holds a character that reorders text (a bidirectional mark, embedding, override or "
                   "isolate), which can make one name show as another";
        case ZipNameProblem::kTrailingDotOrSpace:
            return "its name ends in a dot or a space, which Windows drops, so the file would get another name";
        case ZipNameProblem::kDeviceName:
            return "its name is a Windows device's (CON, PRN, AUX, NUL, COM1, LPT1, ...), with or without an "
                   "extension: Windows would open the device";
        case ZipNameProblem::kNone: break;
    }
    return "its name is refused";
}

std::string DescribeArchiveProblem(const LetterArchive& archive) {
    // Entries are shown counting from 1: zip.entry 0 gives " (entry 1)", and a negative entry
    // gives no suffix.
    const std::string entry = archive.zip.entry >= 0 ? " (entry " + std::to_string(archive.zip.entry + 1) + ")" : "";
    // Problems found in the letter's own layout are reported first. Only kBadArchive goes on to
    // the zip reader's more specific reason below.
    switch (archive.problem) {
        case LetterArchiveProblem::kTooManyFiles: return "more files than a letter holds";
        case LetterArchiveProblem::kTooLarge: return "its words and files hold more than a letter holds";
        case LetterArchiveProblem::kNoWords: return "its first entry is not the letter's words, letter.txt";
        case LetterArchiveProblem::kWordsNotUtf8: return "its words are not UTF-8";
        case LetterArchiveProblem::kWordsHaveZero: return "its words hold a zero character";
        case LetterArchiveProblem::kWordsTooLong: return "its words are longer than a letter's";
        case LetterArchiveProblem::kNoFiles: return "it holds no file beside the words";
        case LetterArchiveProblem::kNone: return "it reads";
        case LetterArchiveProblem::kBadArchive: break;
    }
    switch (archive.zip.problem) {
        case ZipProblem::kNoEnd: return "its archive has no end record where it belongs";
        case ZipProblem::kTooManyEntries: return "its archive claims more entries than a letter holds";
        case ZipProblem::kZip64: return "its archive has zip64 records, which a letter never holds";
        case ZipProblem::kBadLayout: return "its archive is not laid out as a letter's (bytes before, between or after entries)";
        case ZipProblem::kEncrypted: return "an entry is encrypted" + entry;
        case ZipProblem::kCompressed: return "an entry is compressed" + entry;
        case ZipProblem::kDataDescriptor: return "an entry has a data descriptor" + entry;
        case ZipProblem::kExtraField: return "an entry has an extra field or comment" + entry;
        case ZipProblem::kOtherFlags: return "an entry has flags a letter never sets" + entry;
        case ZipProblem::kHeadersDisagree: return "an entry's two headers disagree" + entry;
        case ZipProblem::kBadInfo: return "an entry is no regular file, or its date is impossible" + entry;
        // The name problem is described by DescribeNameProblem, giving for example: a file's name
        // is refused (entry 3): its name is empty.
        case ZipProblem::kBadName: return "a file's name is refused" + entry + ": " + DescribeNameProblem(archive.zip.name);
        case ZipProblem::kSameName: return "two files have a name that is one to Windows" + entry;
        case ZipProblem::kBadCrc: return "an entry's bytes are not those its headers name" + entry;
        case ZipProblem::kNone: break;
    }
    return "its archive does not read";
}

// Names and bytes are wiped, but paths are not, since they come from the command line.
AttachedFiles::~AttachedFiles() {
    for (std::string& b : bytes) Wipe(&b);
    for (std::string& n : names) Wipe(&n);
}

namespace {

// The limit is shown in whole MiB; the shift rounds down.
std::string TooLargeWords(int64_t total) {
    return "the letter and its files hold " + std::to_string(total) + " bytes or more, over the " +
           std::to_string(kLetterWithFilesMaxBytes >> 20) + " MiB a letter with files holds; nothing was written";
}

// The MS-DOS time of the file's last change on this computer's clock, as
// an unzip shows it; the earliest the form holds when the system cannot say.
uint32_t ModifiedOf(const std::string& path) {
    int64_t utc = 0;
    LocalTime local;
    // Falls back to the default ZipEntryInfo's time when either the file's time or its local
    // reading is unavailable.
    if (!FileModifiedUtc(path, &utc) || !LocalFromUtc(utc, &local)) return ZipEntryInfo().modified;
    // The local offset is added so the archive records local wall-clock time. A change at 12:00
    // UTC on a clock at +02:00 is stored as 14:00.
    return ZipTimeFromSeconds(utc + local.offsetSeconds);
}

}  // namespace

// The first pass reads every file, keeping a running total that starts with the letter's own size.
// It stops at the first unreadable file, or as soon as the total passes the limit. Only once names
// and bytes stop growing does the second pass build the LetterFile views, so no push_back can move
// the strings those views point into.
bool ReadAttachedFiles(const std::vector<std::string>& paths, size_t letterBytes, AttachedFiles* attached,
                       Failure* failure) {
    int64_t total = static_cast<int64_t>(letterBytes);
    attached->paths = paths;
    attached->names.reserve(paths.size());
    attached->bytes.reserve(paths.size());
    for (const std::string& path : paths) {
        std::string bytes, error;
        if (!ReadWholeFile(path, &bytes, &error)) {
            return Refuse(failure, kExitUnreadable, "--attach " + error + "; nothing was written");
        }
        total += static_cast<int64_t>(bytes.size());
        attached->names.push_back(BaseName(path));
        attached->bytes.push_back(std::move(bytes));
        // The file that crosses the limit has already been added, so it is wiped along with the
        // others when attached goes.
        if (total > kLetterWithFilesMaxBytes) return Refuse(failure, kExitRefused, TooLargeWords(total));
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        LetterFile file;
        file.name = Bytes(attached->names[i]);
        file.bytes = Bytes(attached->bytes[i]);
        file.modified = ModifiedOf(paths[i]);
        attached->files.push_back(file);
    }
    return true;
}

// The core's badFile index is used only when it names one of the given paths; otherwise the
// message names no file.
std::string DescribeFilesRefusal(const StrongSealed& sealed, const AttachedFiles& a) {
    const int32_t bad = sealed.badFile;
    const bool known = bad >= 0 && static_cast<size_t>(bad) < a.paths.size();
    const std::string which = known ? "--attach " + a.paths[bad] + ": " : std::string();
    const std::string name = known ? " (\"" + a.names[bad] + "\")" : std::string();
    switch (sealed.files) {
        case SealFilesProblem::kTooManyFiles:
            return "more than " + std::to_string(kLetterMaxFiles) + " files, more than a letter holds";
        case SealFilesProblem::kTooLarge: {
            int64_t total = 0;
            for (const std::string& b : a.bytes) total += static_cast<int64_t>(b.size());
            return TooLargeWords(total);
        }
        case SealFilesProblem::kBadName:
            return which + DescribeNameProblem(sealed.badName) + "; it cannot be sealed as \"" +
                   (known ? a.names[bad] : std::string()) + "\" (rename it)";
        case SealFilesProblem::kSameName: {
            // The earlier of the two, by the core's own comparison.
            std::string other = std::string("the letter's own words, ") + kLetterTextName;
            for (int32_t j = 0; known && j < bad; ++j) {
                if (SameZipName(Bytes(a.names[j]), Bytes(a.names[bad]))) {
                    other = "--attach " + a.paths[j];
                    break;
                }
            }
            return which + "its name" + name + " is the same to Windows, which ignores case, as that of " + other +
                   ": one would replace the other; rename one of them";
        }
        case SealFilesProblem::kBadTime:
            return which + "its time of last change is none an archive holds";
        case SealFilesProblem::kNone: break;
    }
    return "the files cannot be sealed as given";
}

// For example, 1 gives "1 file" and 0 gives "0 files".
std::string CountOfFiles(int32_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

// The folder is made or checked first, then each entry is written as a new file in archive order.
// The loop stops at the first failure, so earlier files stay saved, and the message lists them.
bool SaveLetterFiles(const std::string& folder, const LetterContents& contents, std::string* saved,
                     Failure* failure) {
    std::string error;
    if (!MakeFilesFolder(folder, &error)) return Refuse(failure, kExitWriteFailed, "--files: " + error);
    std::string written;
    for (int32_t i = 0; i < contents.fileCount; ++i) {
        const ZipEntry& entry = contents.fileEntries[i];
        const std::string name(reinterpret_cast<const char*>(entry.name.p), static_cast<size_t>(entry.name.n));
        const std::string path = PathInFolder(folder, name);
        // Written from where it lies in the opened letter: no copy of it.
        const std::string_view bytes(reinterpret_cast<const char*>(entry.data.p), static_cast<size_t>(entry.data.n));
        if (!WriteNewFile(path, bytes, &error)) {
            // For example, failing on the third of four gives: file 3 of 4, "c.txt": <error>;
            // saved before it into DIR: a.txt, b.txt.
            return Refuse(failure, kExitWriteFailed,
                          "file " + std::to_string(i + 1) + " of " + std::to_string(contents.fileCount) + ", \"" + name +
                              "\": " + error +
                              (written.empty() ? "; no file of the letter was saved"
                                               : "; saved before it into " + folder + ": " + written));
        }
        // A name is added to written only after its file is on disk, so the failure message lists
        // exactly the files saved.
        written += (written.empty() ? "" : ", ") + name;
        *saved += "  " + name + "  (" + std::to_string(entry.data.n) + " bytes)\n";
    }
    return true;
}

}  // namespace vesperin::cli
