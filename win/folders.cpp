// A new folder, and taking back its files and itself (win/folders.h).
#include "win/folders.h"

namespace vesperin {

DWORD MakeFolder(const wchar_t* longPath) {
    return CreateDirectoryW(longPath, nullptr) ? 0 : GetLastError();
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
