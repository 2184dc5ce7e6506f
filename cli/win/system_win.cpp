// Files, console and output on Windows, with UTF-16 paths throughout: the
// reads and the safe write are the Win32 layer's, the builder's own.
#include <windows.h>

#include "cli/system.h"
#include "win/files.h"
#include "win/utf16.h"

namespace vesperin::cli {
namespace {

std::wstring Wide(const std::string& utf8) {
    const WideText wide = WideFromUtf8(utf8.data(), static_cast<int32_t>(utf8.size()));
    return std::wstring(wide.c_str());
}

std::string Utf8(const wchar_t* wide, size_t length) {
    const ByteSet utf8 = Utf8FromWide(wide, static_cast<int32_t>(length));
    if (utf8.Length() == 0) return std::string();
    return std::string(reinterpret_cast<const char*>(utf8.Data()), static_cast<size_t>(utf8.Length()));
}

// The cause of a system error, in the words the commands use.
std::string Reason(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND: return "no such file";
        case ERROR_PATH_NOT_FOUND: return "no such folder";
        case ERROR_ACCESS_DENIED: return "access denied";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE: return "in use by another program";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return "the disk is full";
        case ERROR_FILENAME_EXCED_RANGE: return "the path is too long";
        case kWriteNotVerified: return "the bytes read back differ from those written";
        default: break;
    }
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = text != nullptr ? Utf8(text, wcslen(text)) : "error " + std::to_string(error);
    if (text != nullptr) LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) reason.pop_back();
    return reason;
}

// The cause of a failed write: a refusal to write means, as the builder
// says it too, a read-only folder or no right to write there.
std::string WriteReason(DWORD error) {
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
        return "the folder is read-only, or there is no right to write there";
    }
    return Reason(error);
}

std::string TooLarge() { return "larger than " + std::to_string(kLargestInputFile >> 20) + " MiB"; }

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

std::string FolderOf(const std::string& path) {
    const size_t slash = LastSeparator(path);
    if (slash == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) + "." : ".";
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    size_t slash = LastSeparator(path);
    if (slash == std::string::npos && path.size() >= 2 && path[1] == ':') slash = 1;
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The absolute form of a path given on the command line ("sub/x.exe",
// "..\\x.exe"), backslashes only, as the safe write takes it; empty when the
// system cannot form it.
std::wstring FullPath(const std::string& path) {
    const std::wstring wide = Wide(path);
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::wstring();
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), size, &full[0], nullptr);
    if (length == 0 || length >= size) return std::wstring();
    full.resize(length);
    return full;
}

void Write(DWORD which, const std::string& text) {
    HANDLE h = GetStdHandle(which);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return;
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode)) {
        // A console shows every character from UTF-16, whatever its code page.
        const std::wstring wide = Wide(text);
        DWORD written = 0;
        WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD chunk = left > (1u << 20) ? (1u << 20) : static_cast<DWORD>(left);
        if (!WriteFile(h, data, chunk, &written, nullptr) || written == 0) return;
        data += written;
        left -= written;
    }
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
    WIN32_FILE_ATTRIBUTE_DATA facts{};
    if (GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &facts)) {
        if (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            *error = path + ": is a folder";
            return false;
        }
        // Refused before reading: a 32-bit console cannot hold a file of a few gigabytes.
        if (facts.nFileSizeHigh != 0 || facts.nFileSizeLow > kLargestInputFile) {
            *error = path + ": " + TooLarge();
            return false;
        }
    }
    const ReadResult file = vesperin::ReadWholeFile(Wide(path).c_str());
    if (file.error != 0) {
        *error = path + ": " + (file.error == ERROR_FILE_TOO_LARGE ? TooLarge() : Reason(file.error));
        return false;
    }
    if (file.bytes.Length() > kLargestInputFile) {
        *error = path + ": " + TooLarge();
        return false;
    }
    bytes->clear();
    if (file.bytes.Length() > 0) bytes->assign(reinterpret_cast<const char*>(file.bytes.Data()), static_cast<size_t>(file.bytes.Length()));
    return true;
}

bool ReadStandardInput(std::string* bytes, std::string* error) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    std::string data;
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(in, buffer, sizeof buffer, &n, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE) break;  // the writer closed its end
            *error = "standard input: " + Reason(GetLastError());
            return false;
        }
        if (n == 0) break;
        data.append(buffer, n);
        if (static_cast<int64_t>(data.size()) > kLargestInputFile) {
            *error = "standard input: " + TooLarge();
            return false;
        }
    }
    *bytes = std::move(data);
    return true;
}

namespace {

// The file's volume and index, which name it whatever the path: asked on a
// handle that asks no access, so a file in use is known too.
bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION* facts) {
    const HANDLE file = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const BOOL known = GetFileInformationByHandle(file, facts);
    CloseHandle(file);
    return known != FALSE;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    return FileIdentity(a, &first) && FileIdentity(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

std::string PathBeside(const std::string& path, const std::string& name) {
    const size_t slash = LastSeparator(path);
    if (slash == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) + name : name;
    return path.substr(0, slash + 1) + name;
}

bool CheckOutputPath(const std::string& path, std::string* error) {
    if (path.empty() || path.back() == '\\' || path.back() == '/' || NameOf(path).empty()) {
        *error = "output \"" + path + "\" names no file";
        return false;
    }
    const std::string folder = FolderOf(path);
    if (!IsFolder(folder)) {
        *error = "output folder \"" + folder + "\" does not exist";
        return false;
    }
    if (IsFolder(path)) {
        *error = "output \"" + path + "\" is a folder";
        return false;
    }
    return true;
}

bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string* error) {
    const std::wstring full = FullPath(path);
    const BytesRef data(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    const DWORD code = full.empty() ? GetLastError() : WriteWholeFile(full.c_str(), data);
    if (code == 0) return true;
    *error = "cannot write \"" + path + "\": " + WriteReason(code) + "; nothing was changed";
    return false;
}

bool WriteNewPrivateFile(const std::string& path, std::string_view bytes, std::string* error) {
    const std::wstring full = FullPath(path);
    const BytesRef data(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    const DWORD code = full.empty() ? GetLastError() : WriteNewFile(full.c_str(), data);
    if (code == 0) return true;
    *error = code == ERROR_ALREADY_EXISTS
                 ? "\"" + path + "\" exists already: a key file is never replaced; nothing was written"
                 : "cannot write \"" + path + "\": " + WriteReason(code) + "; nothing was written";
    return false;
}

bool WriteNewFile(const std::string& path, std::string_view bytes, std::string* error) {
    const std::wstring full = FullPath(path);
    const BytesRef data(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    const DWORD code = full.empty() ? GetLastError() : vesperin::WriteNewFile(full.c_str(), data);
    if (code == 0) return true;
    *error = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS
                 ? "\"" + path + "\" exists already: it is never replaced; nothing was written"
                 : "cannot write \"" + path + "\": " + WriteReason(code) + "; nothing was written";
    return false;
}

std::string BaseName(const std::string& path) { return NameOf(path); }

std::string PathInFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/' || (folder.size() == 2 && folder[1] == ':')) {
        return folder + name;
    }
    return folder + "\\" + name;
}

bool FileModifiedUtc(const std::string& path, int64_t* utcSeconds) {
    WIN32_FILE_ATTRIBUTE_DATA facts{};
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &facts)) return false;
    // 100 ns steps since 1601.
    const uint64_t ticks = (static_cast<uint64_t>(facts.ftLastWriteTime.dwHighDateTime) << 32) |
                           facts.ftLastWriteTime.dwLowDateTime;
    *utcSeconds = static_cast<int64_t>(ticks / 10000000u) - INT64_C(11644473600);
    return true;
}

namespace {

std::string WithoutTrailingSeparators(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') &&
           !(folder.size() == 3 && folder[1] == ':')) {
        folder.pop_back();
    }
    return folder;
}

// True for a folder that holds nothing; false with the reason otherwise.
bool EmptyFolder(const std::string& folder, std::string* error) {
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW(Wide(PathInFolder(folder, "*")).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        *error = "\"" + folder + "\": " + Reason(GetLastError());
        return false;
    }
    bool empty = true;
    do {
        const wchar_t* name = found.cFileName;
        const bool dots = name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
        if (!dots) empty = false;
    } while (empty && FindNextFileW(find, &found));
    FindClose(find);
    if (!empty) {
        *error = "\"" + folder + "\" is not empty: the letter's files go into a new or empty folder, "
                 "so that none replaces another";
    }
    return empty;
}

}  // namespace

bool CheckFilesFolder(const std::string& given, std::string* error) {
    const std::string folder = WithoutTrailingSeparators(given);
    if (folder.empty()) {
        *error = "--files names no folder";
        return false;
    }
    const DWORD attributes = GetFileAttributesW(Wide(folder).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            *error = "\"" + folder + "\" is not a folder";
            return false;
        }
        return EmptyFolder(folder, error);
    }
    const std::string parent = FolderOf(folder);
    if (!IsFolder(parent)) {
        *error = "the folder \"" + parent + "\" that would hold \"" + folder + "\" does not exist";
        return false;
    }
    return true;
}

bool MakeFilesFolder(const std::string& given, std::string* error) {
    const std::string folder = WithoutTrailingSeparators(given);
    if (CreateDirectoryW(Wide(folder).c_str(), nullptr)) return true;
    const DWORD code = GetLastError();
    if (code != ERROR_ALREADY_EXISTS) {
        *error = "cannot make the folder \"" + folder + "\": " + WriteReason(code) + "; nothing was written";
        return false;
    }
    if (!IsFolder(folder)) {
        *error = "\"" + folder + "\" is not a folder; nothing was written";
        return false;
    }
    return EmptyFolder(folder, error);
}

PromptResult ReadHiddenLine(const std::string& prompt, std::string* line) {
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) {
        if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        return PromptResult::kNoTerminal;
    }
    // Echo goes off before the prompt shows, so nothing typed after it is
    // echoed.
    SetConsoleMode(in, (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    const std::wstring shown = Wide(prompt);
    DWORD written = 0;
    WriteConsoleW(out, shown.data(), static_cast<DWORD>(shown.size()), &written, nullptr);
    std::wstring typed;
    wchar_t buffer[256];
    PromptResult result = PromptResult::kFailed;
    for (;;) {
        DWORD n = 0;
        if (!ReadConsoleW(in, buffer, 256, &n, nullptr) || n == 0) break;
        typed.append(buffer, n);
        const size_t end = typed.find(L'\n');
        if (end != std::wstring::npos) {
            typed.resize(end);
            result = PromptResult::kOk;
            break;
        }
    }
    SetConsoleMode(in, mode);
    WriteConsoleW(out, L"\r\n", 2, &written, nullptr);
    if (result == PromptResult::kOk) {
        if (!typed.empty() && typed.back() == L'\r') typed.pop_back();
        *line = Utf8(typed.data(), typed.size());
    }
    SecureZeroMemory(&typed[0], typed.size() * sizeof(wchar_t));
    SecureZeroMemory(buffer, sizeof buffer);
    CloseHandle(in);
    CloseHandle(out);
    return result;
}

void WriteOut(const std::string& text) { Write(STD_OUTPUT_HANDLE, text); }
void WriteError(const std::string& text) { Write(STD_ERROR_HANDLE, text); }

}  // namespace vesperin::cli
