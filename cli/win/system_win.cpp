// Files, console and output on Windows, with UTF-16 paths throughout.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "cli/system.h"
#include "cli/win/utf16.h"

namespace vesperin::cli {
namespace {

std::string Reason(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND: return "no such file";
        case ERROR_PATH_NOT_FOUND: return "no such folder";
        case ERROR_ACCESS_DENIED: return "access denied";
        case ERROR_SHARING_VIOLATION: return "in use by another program";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return "the disk is full";
        default: break;
    }
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = text != nullptr ? Utf8FromWide(text) : "error " + std::to_string(error);
    if (text != nullptr) LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) reason.pop_back();
    return reason;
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

bool ReadHandle(HANDLE h, std::string* bytes, bool* tooLarge) {
    std::string data;
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE) break;  // the writer closed its end
            return false;
        }
        if (n == 0) break;
        data.append(buffer, n);
        if (static_cast<int64_t>(data.size()) > kLargestInputFile) {
            *tooLarge = true;
            return false;
        }
    }
    *bytes = std::move(data);
    return true;
}

bool WriteHandle(HANDLE h, const char* data, size_t length) {
    while (length > 0) {
        const DWORD chunk = length > (1u << 20) ? (1u << 20) : static_cast<DWORD>(length);
        DWORD written = 0;
        if (!WriteFile(h, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        length -= written;
    }
    return true;
}

void Write(DWORD which, const std::string& text) {
    HANDLE h = GetStdHandle(which);
    DWORD mode = 0;
    if (h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode)) {
        // A console shows every character from UTF-16, whatever its code page.
        const std::wstring wide = WideFromUtf8(text);
        DWORD written = 0;
        WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    if (h != INVALID_HANDLE_VALUE && h != nullptr) WriteHandle(h, text.data(), text.size());
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
    const std::wstring wide = WideFromUtf8(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *error = path + ": is a folder";
        return false;
    }
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = path + ": " + Reason(GetLastError());
        return false;
    }
    bool tooLarge = false;
    const bool ok = ReadHandle(h, bytes, &tooLarge);
    const DWORD readError = GetLastError();
    CloseHandle(h);
    if (!ok) *error = path + ": " + (tooLarge ? "larger than 512 MiB" : Reason(readError));
    return ok;
}

bool ReadStandardInput(std::string* bytes, std::string* error) {
    bool tooLarge = false;
    if (ReadHandle(GetStdHandle(STD_INPUT_HANDLE), bytes, &tooLarge)) return true;
    *error = std::string("standard input: ") + (tooLarge ? "larger than 512 MiB" : Reason(GetLastError()));
    return false;
}

bool CheckOutputPath(const std::string& path, std::string* error) {
    if (path.empty() || path.back() == '\\' || path.back() == '/' || NameOf(path).empty()) {
        *error = "output \"" + path + "\" names no file";
        return false;
    }
    const std::string folder = FolderOf(path);
    const DWORD folderAttributes = GetFileAttributesW(WideFromUtf8(folder).c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES || !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *error = "output folder \"" + folder + "\" does not exist";
        return false;
    }
    const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *error = "output \"" + path + "\" is a folder";
        return false;
    }
    return true;
}

bool WriteFileSafely(const std::string& path, const std::string& bytes, std::string* error, WriteFault fault) {
    const auto failAt = [fault](WriteStep step) { return fault != nullptr && fault(step); };
    const std::string folder = FolderOf(path);
    std::string stem = (folder == "." ? std::string() : folder + (LastSeparator(folder) == folder.size() - 1 ? "" : "\\")) +
                       NameOf(path) + ".vesperin-" + std::to_string(GetCurrentProcessId());
    std::wstring temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = WideFromUtf8(stem + "-" + std::to_string(attempt) + ".tmp");
        h = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        *error = "cannot create a temporary file in \"" + folder + "\": " + Reason(GetLastError());
        return false;
    }
    auto fail = [&](const std::string& step, DWORD code) {
        *error = "cannot write \"" + path + "\" (" + step + "): " + Reason(code) + "; nothing was changed";
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        DeleteFileW(temp.c_str());
        return false;
    };
    if (failAt(WriteStep::kWrite) || !WriteHandle(h, bytes.data(), bytes.size())) {
        return fail("writing", failAt(WriteStep::kWrite) ? ERROR_DISK_FULL : GetLastError());
    }
    if (failAt(WriteStep::kFlush) || !FlushFileBuffers(h)) {
        return fail("flushing to disk", failAt(WriteStep::kFlush) ? ERROR_WRITE_FAULT : GetLastError());
    }
    // Read back what the file now holds, still under its temporary name.
    std::string back;
    bool tooLarge = false;
    if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !ReadHandle(h, &back, &tooLarge)) {
        return fail("reading back", GetLastError());
    }
    if (failAt(WriteStep::kReadBack) || back != bytes) return fail("reading back: the bytes differ", ERROR_WRITE_FAULT);
    CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
    if (failAt(WriteStep::kRename) || !MoveFileExW(temp.c_str(), WideFromUtf8(path).c_str(),
                                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return fail("renaming the temporary file", failAt(WriteStep::kRename) ? ERROR_ACCESS_DENIED : GetLastError());
    }
    return true;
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
    const std::wstring shown = WideFromUtf8(prompt);
    DWORD written = 0;
    WriteConsoleW(out, shown.data(), static_cast<DWORD>(shown.size()), &written, nullptr);
    SetConsoleMode(in, (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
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
        *line = Utf8FromWide(typed);
    }
    SecureZeroMemory(&typed[0], typed.size() * sizeof(wchar_t));
    CloseHandle(in);
    CloseHandle(out);
    return result;
}

void WriteOut(const std::string& text) { Write(STD_OUTPUT_HANDLE, text); }
void WriteError(const std::string& text) { Write(STD_ERROR_HANDLE, text); }

std::string CurrentFolder() {
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, buffer);
    return n > 0 && n < MAX_PATH * 4 ? Utf8FromWide(std::wstring(buffer, n)) : std::string(".");
}

}  // namespace vesperin::cli
