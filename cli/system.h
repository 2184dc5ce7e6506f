// What the commands need from the operating system besides the clock: files,
// the terminal and the console. Paths and all texts are UTF-8; the Windows
// build converts them to UTF-16 for the system.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vesperin::cli {

// Files larger than this are no letter and no sealed file the core can hold.
inline constexpr int64_t kLargestInputFile = int64_t{512} << 20;

// The whole file; false with a one-line reason ("no such file", "is a
// folder", ...) that starts with the path.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error);
bool ReadStandardInput(std::string* bytes, std::string* error);

// Checks, before any work, that `path` can be a new or replaced file: its
// folder exists and it is not itself a folder.
bool CheckOutputPath(const std::string& path, std::string* error);

// True when both paths name one existing file, whatever the paths: by its
// device and inode (POSIX), its volume and file index (Windows).
bool SameFile(const std::string& a, const std::string& b);

// `name` in the folder of `path` ("keys/x.exe", "k.txt": "keys/k.txt").
std::string PathBeside(const std::string& path, const std::string& name);

// The safe write: the bytes go to a temporary file in the target's folder
// (named after the target), are flushed to the disk, read back and compared
// while still the temporary file, and only then take the target's place. On
// any failure only that temporary file is removed; the target is never
// touched. On Windows this is the builder's own write (win/files.h). The
// bytes are a view: a sealed file or a letter's file of a hundred megabytes
// is written from where it lies, and read back a piece at a time.
bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string* error);

// The same for a file that must not exist yet (a new key): written and read
// back as above, then put in place only if nothing is there, atomically, so
// an existing file is never replaced. Readable by its owner only where the
// system has file modes (0600); on Windows it takes the folder's access.
bool WriteNewPrivateFile(const std::string& path, std::string_view bytes, std::string* error);

// The name of the file a path names, without its folders ("a/b/c.jpg":
// "c.jpg"; on Windows "\\" and a drive's "C:" separate too).
std::string BaseName(const std::string& path);

// `name` inside the folder `folder`.
std::string PathInFolder(const std::string& folder, const std::string& name);

// When the file last changed, in seconds since 1970 (UTC); false when the
// system cannot say.
bool FileModifiedUtc(const std::string& path, int64_t* utcSeconds);

// Checks, before any work, that `folder` can take a letter's files: it is
// an empty folder, or nothing is there and the folder it would be made in
// exists. False with a one-line reason.
bool CheckFilesFolder(const std::string& folder, std::string* error);

// Makes `folder` if nothing is there yet; an empty folder that exists is
// taken as it is. False with a one-line reason (it is no longer empty, or
// cannot be made).
bool MakeFilesFolder(const std::string& folder, std::string* error);

// A file that must not exist yet, written by the safe write above and put
// in place only if nothing is there, atomically (never replacing anything),
// with the modes an ordinary new file gets. On any failure nothing is left
// under its name.
bool WriteNewFile(const std::string& path, std::string_view bytes, std::string* error);

enum class PromptResult { kOk, kNoTerminal, kFailed };

// One line typed at the terminal without echo, as UTF-8, after showing
// `prompt` there; the line break is not part of it.
PromptResult ReadHiddenLine(const std::string& prompt, std::string* line);

// UTF-8 text to standard output / standard error (a Windows console gets it
// as UTF-16, so every character shows).
void WriteOut(const std::string& text);
void WriteError(const std::string& text);

}  // namespace vesperin::cli
