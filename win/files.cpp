// The one safe write and the whole-file read of all three Windows programs.
#include "win/files.h"

#include <cstring>

#include "runtime/platform.h"

namespace vesperin {
namespace {

// Closes a file handle on every way out.
class FileHandle {
public:
    explicit FileHandle(HANDLE h) : h_(h) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    bool IsValid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return h_; }

private:
    HANDLE h_;
};

// Index just past the last backslash, 0 when there is none.
int32_t NameStart(const wchar_t* path) {
    int32_t start = 0;
    for (int32_t i = 0; path[i] != 0; ++i) {
        if (path[i] == L'\\') start = i + 1;
    }
    return start;
}

// Written and read back a piece at a time: some network folders refuse
// larger calls, and a letter's file of hundreds of megabytes is not held a
// second time to be compared.
constexpr int32_t kPieceBytes = 1 << 20;

bool WriteAll(HANDLE file, BytesRef bytes) {
    DWORD written = 1;
    for (int32_t at = 0; at < bytes.n; at += static_cast<int32_t>(written)) {
        const int32_t left = bytes.n - at;
        if (!WriteFile(file, bytes.p + at, static_cast<DWORD>(left < kPieceBytes ? left : kPieceBytes), &written,
                       nullptr) ||
            written == 0) {
            return false;
        }
    }
    return true;
}

// Reads the file from its start and compares it with `bytes`, a piece at a
// time: what a later reader will get, not what was handed to WriteFile. A
// piece that runs past `bytes` shows a longer file.
DWORD Verify(HANDLE file, BytesRef bytes) {
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return GetLastError();
    ByteSet piece = ByteSet::Make(kPieceBytes);
    uint8_t* back = piece.MutableData();
    DWORD error = kWriteNotVerified;
    DWORD got = 0;
    for (int32_t at = 0;; at += static_cast<int32_t>(got)) {
        if (!ReadFile(file, back, kPieceBytes, &got, nullptr)) {
            error = GetLastError();
            break;
        }
        if (got == 0) {
            if (at == bytes.n) error = 0;
            break;
        }
        if (static_cast<int32_t>(got) > bytes.n - at || std::memcmp(back, bytes.p + at, got) != 0) break;
    }
    return error;
}

// Removes the temporary files an interrupted write of this target left.
// Each is removed only through a handle that shares nothing, which the
// system refuses while a writer still holds its file: a file another
// program is still writing stays.
void RemoveStaleTemporaries(const wchar_t* target) {
    WideText pattern = JoinWide(target, L".~vesperin*.tmp");
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    const WideText directory = WideText::Copy(target, NameStart(target));
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        WideText stale = JoinWide(directory.c_str(), found.cFileName);
        const HANDLE h = CreateFileW(stale.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE,
                                     nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Why a replace failed, as the user can act on it: Windows reports a target
// that another program holds open as "access denied", the same as a
// read-only folder, so a held target is told apart by trying to open it.
DWORD ReplaceError(const wchar_t* target) {
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED) return error;
    FileHandle probe(CreateFileW(target, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return !probe.IsValid() && GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : error;
}

}  // namespace

// The form of a path that Windows takes beyond MAX_PATH: "\\?\C:\..." for a
// drive path, "\\?\UNC\server\share\..." for a network one. Such a path must
// be absolute and use backslashes only, which every path here is.
WideText LongForm(const wchar_t* path) {
    if (path[0] == L'\\' && path[1] == L'\\') {
        if (path[2] == L'?' || path[2] == L'.') return WideText::Copy(path, lstrlenW(path));
        return JoinWide(L"\\\\?\\UNC", path + 1);
    }
    if (path[0] != 0 && path[1] == L':') return JoinWide(L"\\\\?\\", path);
    return WideText::Copy(path, lstrlenW(path));
}

ReadResult ReadWholeFile(const wchar_t* path) {
    ReadResult result = {ByteSet(), 0};
    WideText full = LongForm(path);
    FileHandle file(CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_ARCHIVE, nullptr));
    if (!file.IsValid()) {
        result.error = GetLastError();
        return result;
    }
    DWORD high = 0;
    const DWORD size = GetFileSize(file.Get(), &high);
    // A byte set counts its length in 31 bits; larger files are not ours.
    if (size == INVALID_FILE_SIZE || high != 0 || size > 0x7FFFFFF0u) {
        result.error = ERROR_FILE_TOO_LARGE;
        return result;
    }
    result.bytes = ByteSet::Make(static_cast<int32_t>(size));
    uint8_t* p = result.bytes.MutableData();
    DWORD total = 0;
    while (total < size) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), p + total, size - total, &got, nullptr)) {
            result.error = GetLastError();
            result.bytes = ByteSet();
            return result;
        }
        if (got == 0) break;
        total += got;
    }
    // A file that shrank while being read gives what could be read.
    if (total != size) result.bytes = ByteSet::FromBytes(p, static_cast<int32_t>(total));
    return result;
}

namespace {

// The one safe write: the bytes in a temporary file of their own beside the
// target, read back and compared, then renamed to the target with `placing`
// (MOVEFILE_REPLACE_EXISTING to replace it, nothing to take a name that
// nothing has yet).
DWORD WriteThroughTemporary(const wchar_t* path, BytesRef bytes, DWORD placing) {
    WideText target = LongForm(path);
    RemoveStaleTemporaries(target.c_str());

    // A name of its own, created only if no such file exists yet.
    static DWORD s_count = 0;
    HANDLE h = INVALID_HANDLE_VALUE;
    WideText temporary;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        wchar_t suffix[] = L".~vesperin00000000.tmp";
        DWORD unique = GetTickCount() + ++s_count * 0x10001u;
        // Eight letters "a" to "p", four bits each.
        for (int i = 17; i >= 10; --i, unique >>= 4) suffix[i] = static_cast<wchar_t>(L'a' + (unique & 15));
        temporary = JoinWide(target.c_str(), suffix);
        // Shared for deleting only, which renaming it by name needs: nobody
        // else writes it, and the stale-file removal above leaves it alone.
        h = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_ARCHIVE, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return GetLastError();
    }
    if (h == INVALID_HANDLE_VALUE) return ERROR_FILE_EXISTS;
    FileHandle file(h);

    DWORD error = 0;
    if (!WriteAll(h, bytes) || !FlushFileBuffers(h)) error = GetLastError();
    if (error == 0) error = Verify(h, bytes);
    if (error == 0) {
        // The rename is the last step, which replaces the target (or takes
        // its free name) whole or not at all, made while the handle is
        // still held, so the verified file itself takes the target's place.
        // By name, which every Windows since XP can do (renaming through the
        // handle came only with Vista). Another writer of the same target
        // holds the file it has just put in place for a moment after its
        // replace, and the system refuses ours meanwhile: tried again for a
        // short while before it counts.
        BOOL replaced = FALSE;
        for (int attempt = 0; attempt < 10 && !replaced; ++attempt) {
            // A 20 ms pause through a call the viewer imports already.
            if (attempt > 0) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, 0);
            replaced = MoveFileExW(temporary.c_str(), target.c_str(), placing | MOVEFILE_WRITE_THROUGH);
            if (!replaced && GetLastError() != ERROR_ACCESS_DENIED) break;
        }
        if (!replaced) error = ReplaceError(target.c_str());
        if (error == 0) return 0;
    }
    // Only the own temporary file goes: the name is still the held file's,
    // which goes once the handle is closed.
    DeleteFileW(temporary.c_str());
    // A name taken meanwhile, as the system says it for a folder too.
    return placing == 0 && error == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : error;
}

}  // namespace

DWORD WriteWholeFile(const wchar_t* path, BytesRef bytes) {
    return WriteThroughTemporary(path, bytes, MOVEFILE_REPLACE_EXISTING);
}

DWORD WriteNewFile(const wchar_t* path, BytesRef bytes) {
    return WriteThroughTemporary(path, bytes, 0);
}

WideText OwnPath() {
    // Paths can be longer than MAX_PATH; grow until the name fits.
    for (DWORD size = 512; size <= 65536; size *= 2) {
        auto* buffer = static_cast<wchar_t*>(Allocate(static_cast<int32_t>(size) * 2));
        const DWORD length = GetModuleFileNameW(nullptr, buffer, size);
        if (length > 0 && length < size) return WideText::Adopt(buffer);
        Release(buffer);
        if (length == 0) break;
    }
    return WideText();
}

WideText FileBesideProgram(const wchar_t* name) {
    WideText own = OwnPath();
    WideText directory = WideText::Copy(own.c_str(), NameStart(own.c_str()));
    return JoinWide(directory.c_str(), name);
}

}  // namespace vesperin
