// Files, terminal and output on POSIX systems.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli/system.h"
#include "strong/secrets.h"

namespace vesperin::cli {
namespace {

std::string Reason(int error) {
    switch (error) {
        case ENOENT: return "no such file";
        case EISDIR: return "is a folder";
        case EACCES: return "permission denied";
        case ENOTDIR: return "a part of the path is not a folder";
        default: return std::strerror(error);
    }
}

std::string TooLarge() { return "larger than " + std::to_string(kLargestInputFile >> 20) + " MiB"; }

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ReadAll(int fd, std::string* bytes, bool* tooLarge) {
    std::string data;
    // A file's size is known ahead: its one block is taken at once, so a
    // sealed file of a hundred megabytes is not held one and a half times
    // over while the string grows.
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kLargestInputFile) {
        data.reserve(static_cast<size_t>(st.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        data.append(buffer, static_cast<size_t>(n));
        if (static_cast<int64_t>(data.size()) > kLargestInputFile) {
            *tooLarge = true;
            return false;
        }
    }
    *bytes = std::move(data);
    return true;
}

bool WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = path + ": " + Reason(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        *error = path + ": is a folder";
        return false;
    }
    bool tooLarge = false;
    const bool ok = ReadAll(fd, bytes, &tooLarge);
    const int readError = errno;
    close(fd);
    if (!ok) *error = path + ": " + (tooLarge ? TooLarge() : Reason(readError));
    return ok;
}

bool ReadStandardInput(std::string* bytes, std::string* error) {
    bool tooLarge = false;
    if (ReadAll(0, bytes, &tooLarge)) return true;
    *error = std::string("standard input: ") + (tooLarge ? TooLarge() : Reason(errno));
    return false;
}

bool CheckOutputPath(const std::string& path, std::string* error) {
    struct stat st {};
    if (path.empty() || path.back() == '/') {
        *error = "output \"" + path + "\" names no file";
        return false;
    }
    const std::string folder = FolderOf(path);
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = "output folder \"" + folder + "\" does not exist";
        return false;
    }
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        *error = "output \"" + path + "\" is a folder";
        return false;
    }
    return true;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::string PathBeside(const std::string& path, const std::string& name) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

namespace {

// Where the bytes go, and whether they take the modes an ordinary file
// gets or stay the owner's alone (a key).
enum class Placing { kReplace, kOnlyWhereNone, kNewOrdinaryFile };

// True when the file at `name` holds exactly `bytes`, read through a new
// descriptor a piece at a time (a letter's file may be a hundred megabytes:
// it is not held twice to be compared); false with the system's error in
// `readError`, or 0 when the bytes differ. The pieces may be a key or a
// letter: each is cleared before it is freed.
bool ReadsBackAs(const std::string& name, std::string_view bytes, int* readError) {
    *readError = 0;
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *readError = errno;
        return false;
    }
    std::vector<char> piece(size_t{1} << 20);
    size_t at = 0;
    bool same = true;
    for (;;) {
        const ssize_t n = read(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *readError = errno;
            same = false;
            break;
        }
        if (n == 0) break;
        const size_t got = static_cast<size_t>(n);
        if (got > bytes.size() - at || std::memcmp(piece.data(), bytes.data() + at, got) != 0) {
            same = false;
            break;
        }
        at += got;
    }
    close(fd);
    WipeBytes(piece.data(), static_cast<int32_t>(piece.size()));
    return same && at == bytes.size();
}

// The one write: a temporary file in the target's folder (named after the
// target) with its mode set before the first byte, flushed, read back
// through a new descriptor and compared, and only then put in the target's
// place: renamed over it, or hard-linked where no file is (a key file is
// never replaced). On any failure only the temporary file is removed.
bool WriteThroughTemporary(const std::string& path, std::string_view bytes, Placing placing,
                           std::string* error) {
    const std::string folder = FolderOf(path);
    std::string name = folder + "/" + NameOf(path) + ".~vesperinXXXXXX.tmp";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // mkstemps makes the file readable and writable by its owner alone.
    const int fd = mkstemps(buffer.data(), 4);
    if (fd < 0) {
        *error = "cannot create a temporary file in \"" + folder + "\": " + Reason(errno);
        return false;
    }
    name = buffer.data();
    const char* const untouched = placing == Placing::kReplace ? "nothing was changed" : "nothing was written";
    const bool ordinary = placing != Placing::kOnlyWhereNone;
    bool closed = false;
    auto fail = [&](const std::string& step) {
        *error = "cannot write \"" + path + "\" (" + step + "): " + Reason(errno) + "; " + untouched;
        if (!closed) close(fd);
        unlink(name.c_str());
        return false;
    };
    if (ordinary) {
        // An ordinary file takes the modes the user's umask allows.
        const mode_t mask = umask(0);
        umask(mask);
        if (fchmod(fd, 0666 & ~mask) != 0) return fail("setting its permissions");
    }
    if (!WriteAll(fd, bytes.data(), bytes.size())) return fail("writing");
    if (fsync(fd) != 0) return fail("flushing to disk");
    closed = true;
    if (close(fd) != 0) return fail("closing");

    // Read back through a new descriptor what the disk now holds.
    int readError = 0;
    if (!ReadsBackAs(name, bytes, &readError)) {
        errno = readError != 0 ? readError : EIO;
        return fail(readError != 0 ? "reading back" : "reading back: the bytes differ");
    }
    if (placing == Placing::kReplace) {
        if (rename(name.c_str(), path.c_str()) != 0) return fail("renaming the temporary file");
    } else {
        if (link(name.c_str(), path.c_str()) != 0) {
            if (errno == EEXIST) {
                unlink(name.c_str());
                *error = "\"" + path + "\" exists already: " +
                         (ordinary ? "it is never replaced" : "a key file is never replaced") + "; nothing was written";
                return false;
            }
            return fail("putting it in place");
        }
        unlink(name.c_str());
    }
    // The new name lasts once the folder is on the disk.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

}  // namespace

bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string* error) {
    return WriteThroughTemporary(path, bytes, Placing::kReplace, error);
}

bool WriteNewPrivateFile(const std::string& path, std::string_view bytes, std::string* error) {
    return WriteThroughTemporary(path, bytes, Placing::kOnlyWhereNone, error);
}

bool WriteNewFile(const std::string& path, std::string_view bytes, std::string* error) {
    return WriteThroughTemporary(path, bytes, Placing::kNewOrdinaryFile, error);
}

std::string BaseName(const std::string& path) { return NameOf(path); }

std::string PathInFolder(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool FileModifiedUtc(const std::string& path, int64_t* utcSeconds) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    *utcSeconds = static_cast<int64_t>(st.st_mtime);
    return true;
}

namespace {

// True for a folder that holds nothing; false with the reason otherwise.
bool EmptyFolder(const std::string& folder, std::string* error) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        *error = "\"" + folder + "\": " + Reason(errno);
        return false;
    }
    bool empty = true;
    while (const struct dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    closedir(dir);
    if (!empty) {
        *error = "\"" + folder + "\" is not empty: the letter's files go into a new or empty folder, "
                 "so that none replaces another";
    }
    return empty;
}

std::string WithoutTrailingSlashes(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

bool CheckFilesFolder(const std::string& given, std::string* error) {
    const std::string folder = WithoutTrailingSlashes(given);
    struct stat st {};
    if (folder.empty()) {
        *error = "--files names no folder";
        return false;
    }
    if (lstat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            *error = "\"" + folder + "\" is not a folder";
            return false;
        }
        return EmptyFolder(folder, error);
    }
    const std::string parent = FolderOf(folder);
    if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = "the folder \"" + parent + "\" that would hold \"" + folder + "\" does not exist";
        return false;
    }
    return true;
}

bool MakeFilesFolder(const std::string& given, std::string* error) {
    const std::string folder = WithoutTrailingSlashes(given);
    if (mkdir(folder.c_str(), 0777) == 0) return true;
    if (errno != EEXIST) {
        *error = "cannot make the folder \"" + folder + "\": " + Reason(errno) + "; nothing was written";
        return false;
    }
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = "\"" + folder + "\" is not a folder; nothing was written";
        return false;
    }
    return EmptyFolder(folder, error);
}

namespace {

struct termios gSavedTerminal;
int gTerminal = -1;

// An interrupted prompt must not leave the terminal without echo.
void RestoreTerminal(int number) {
    if (gTerminal >= 0) tcsetattr(gTerminal, TCSAFLUSH, &gSavedTerminal);
    signal(number, SIG_DFL);
    raise(number);
}

}  // namespace

PromptResult ReadHiddenLine(const std::string& prompt, std::string* line) {
    // The terminal itself, not standard input: the letter may come from there.
    const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return PromptResult::kNoTerminal;
    struct termios saved {};
    if (tcgetattr(fd, &saved) != 0) {
        close(fd);
        return PromptResult::kNoTerminal;
    }
    struct termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    gSavedTerminal = saved;
    gTerminal = fd;
    auto oldInt = signal(SIGINT, RestoreTerminal);
    auto oldTerm = signal(SIGTERM, RestoreTerminal);
    PromptResult result = PromptResult::kFailed;
    // Echo goes off (and earlier typing is dropped) before the prompt shows,
    // so nothing typed after the prompt is lost or echoed.
    if (tcsetattr(fd, TCSAFLUSH, &quiet) == 0) {
        WriteAll(fd, prompt.data(), prompt.size());
        std::string typed;
        char c;
        for (;;) {
            const ssize_t n = read(fd, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            if (c == '\n') {
                result = PromptResult::kOk;
                break;
            }
            typed.push_back(c);
        }
        if (result == PromptResult::kOk) {
            if (!typed.empty() && typed.back() == '\r') typed.pop_back();
            *line = std::move(typed);
        }
        // Nothing typed stays in memory longer than needed.
        if (!typed.empty()) WipeBytes(&typed[0], static_cast<int32_t>(typed.size()));
        tcsetattr(fd, TCSAFLUSH, &saved);
    }
    signal(SIGINT, oldInt);
    signal(SIGTERM, oldTerm);
    gTerminal = -1;
    close(fd);
    return result;
}

void WriteOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void WriteError(const std::string& text) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace vesperin::cli
