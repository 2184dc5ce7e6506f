// A new folder, new files in it, and taking them back (win/folders.h).
#include "win/folders.h"

namespace vesperin {

DWORD MakeFolder(const wchar_t* longPath) {
    return CreateDirectoryW(longPath, nullptr) ? 0 : GetLastError();
}

DWORD WriteFreshFile(const wchar_t* longPath, BytesRef bytes) {
    const HANDLE file =
        CreateFileW(longPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_ARCHIVE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    // A megabyte a call: some network folders refuse larger writes.
    DWORD written = 1;
    for (int32_t at = 0; at < bytes.n && written != 0; at += static_cast<int32_t>(written)) {
        const int32_t left = bytes.n - at;
        if (!WriteFile(file, bytes.p + at, static_cast<DWORD>(left < (1 << 20) ? left : 1 << 20), &written, nullptr)) {
            written = 0;
        }
    }
    DWORD error = written != 0 && FlushFileBuffers(file) ? 0 : GetLastError();
    if (error == 0 && written == 0) error = ERROR_WRITE_FAULT;
    CloseHandle(file);
    if (error != 0) DeleteFileW(longPath);
    return error;
}

bool RemoveFile(const wchar_t* longPath) {
    return DeleteFileW(longPath) != 0;
}

void RemoveFolder(const wchar_t* longPath) {
    // Through a handle that deletes on closing, which the system does only
    // for an empty folder: what RemoveDirectoryW does, without another
    // import in the programs' files.
    const HANDLE folder = CreateFileW(longPath, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_DELETE_ON_CLOSE,
                                      nullptr);
    if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
}

}  // namespace vesperin
