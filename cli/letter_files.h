// A letter's files on the command line: the files `seal --attach` reads,
// the words for what the core refuses of them, and `open --files` saving
// them. The rules (names, limits, what reads as a letter's archive) are the
// core's (strong/zip.h, strong/letter_archive.h, letters/letter_contents.h);
// this only reads, writes and words them.
#pragma once
#include <string>
#include <vector>

#include "cli/command_support.h"
#include "letters/letter_contents.h"
#include "strong/strong_seal.h"

namespace vesperin::cli {

// Why a name is refused, as a clause after the file ("its name ...").
std::string DescribeNameProblem(ZipNameProblem problem);

// Why a letter's archive does not read: the damage open reports.
std::string DescribeArchiveProblem(const LetterArchive& archive);

// The files of --attach, read whole, each under its own base name (UTF-8)
// and dated by its last change on this computer's clock. Their copies are
// wiped when they go.
struct AttachedFiles {
    std::vector<std::string> paths;  // as given
    std::vector<std::string> names;
    std::vector<std::string> bytes;
    std::vector<LetterFile> files;   // views into names and bytes, for the core
    AttachedFiles() = default;
    AttachedFiles(const AttachedFiles&) = delete;
    AttachedFiles& operator=(const AttachedFiles&) = delete;
    ~AttachedFiles();
};

// kExitUnreadable for a file that cannot be read (which, and why);
// kExitRefused as soon as the letter and the files read so far hold more
// than a letter with files may (kLetterWithFilesMaxBytes), before the rest
// is read.
bool ReadAttachedFiles(const std::vector<std::string>& paths, size_t letterBytes, AttachedFiles* attached,
                       Failure* failure);

// The core's refusal of the files (StrongSealed::files), naming the file.
std::string DescribeFilesRefusal(const StrongSealed& sealed, const AttachedFiles& attached);

// "3 files (7340044 bytes)"
std::string CountOfFiles(int32_t count);

// Saves each file of `contents` into `folder` (made now unless it is an
// empty folder already), each a new file through the safe write, never
// replacing one. kExitWriteFailed when one cannot be written: which, why,
// and the files saved before it. `saved` lists the files written.
bool SaveLetterFiles(const std::string& folder, const LetterContents& contents, std::string* saved,
                     Failure* failure);

}  // namespace vesperin::cli
