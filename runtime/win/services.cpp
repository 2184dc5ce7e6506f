#include "runtime/win/services.h"

#include <windows.h>

#include "runtime/path.h"
#include "runtime/platform.h"

namespace vesperin {
namespace {

// Closes a file handle on every way out.
class FileHandle {
public:
    explicit FileHandle(HANDLE h) : h_(h) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { Close(); }
    bool IsValid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return h_; }
    bool Close() {
        if (h_ == INVALID_HANDLE_VALUE) return true;
        const bool ok = CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

Text ModuleFileName() {
    // Paths can be longer than MAX_PATH; grow until the name fits.
    for (DWORD size = 512; size <= 32768; size *= 2) {
        char* buffer = static_cast<char*>(Allocate(static_cast<int32_t>(size)));
        const DWORD length = GetModuleFileNameA(nullptr, buffer, size);
        if (length > 0 && length < size) return Text::Adopt(buffer);
        Release(buffer);
        if (length == 0) break;
    }
    return Text();
}

bool WriteAll(HANDLE file, BytesRef bytes) {
    const uint8_t* p = bytes.p;
    int32_t left = bytes.n;
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(file, p, static_cast<DWORD>(left), &written, nullptr) || written == 0) return false;
        p += written;
        left -= static_cast<int32_t>(written);
    }
    return true;
}

}  // namespace

ByteSet ReadWholeFile(TextRef path) {
    FileHandle file(CreateFileA(path.s, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_ARCHIVE, nullptr));
    if (!file.IsValid()) return ByteSet();
    DWORD high = 0;
    const DWORD size = GetFileSize(file.Get(), &high);
    // A byte set counts its length in 31 bits; larger files are not ours.
    if (size == INVALID_FILE_SIZE || high != 0 || size > 0x7FFFFFF0u) return ByteSet();
    ByteSet bytes = ByteSet::Make(static_cast<int32_t>(size));
    uint8_t* p = bytes.MutableData();
    DWORD total = 0;
    while (total < size) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), p + total, size - total, &got, nullptr) || got == 0) break;
        total += got;
    }
    // A file that shrank while being read gives what could be read.
    return total == size ? static_cast<ByteSet&&>(bytes) : ByteSet::FromBytes(p, static_cast<int32_t>(total));
}

bool WriteWholeFile(TextRef path, BytesRef bytes) {
    Text directory = PathDirectory(path);
    if (LastPathSeparator(path) == 0) directory = CopyText(".");
    char temporary[MAX_PATH + 16];
    if (GetTempFileNameA(directory.c_str(), "vsp", 0, temporary) == 0) return false;
    bool ok;
    {
        FileHandle file(CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_ARCHIVE, nullptr));
        ok = file.IsValid() && WriteAll(file.Get(), bytes) && FlushFileBuffers(file.Get()) != 0;
        ok = file.Close() && ok;
    }
    ok = ok && MoveFileExA(temporary, path.s, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) DeleteFileA(temporary);
    return ok;
}

Text GetRunDirectory() {
    return PathDirectory(ModuleFileName());
}

Text GetOwnFileName() {
    return PathFileName(ModuleFileName());
}

int32_t ShowMessage(TextRef text, int32_t flags, const char* title) {
    return MessageBoxA(nullptr, text.s, title != nullptr ? title : "信息", static_cast<UINT>(flags)) - 1;
}

// ---- What the portable core asks of the platform ----

Text MapToHalfWidth(TextRef text) {
    const int length = static_cast<int>(TextLength(text));
    if (length == 0) return Text();
    const LCID prc = 0x0804;
    const int needed = LCMapStringA(prc, LCMAP_HALFWIDTH, text.s, length, nullptr, 0);
    if (needed <= 0) return CopyText(text);
    char* buffer = static_cast<char*>(Allocate(needed + 1));
    LCMapStringA(prc, LCMAP_HALFWIDTH, text.s, length, buffer, needed);
    return Text::Adopt(buffer);
}

uint32_t TickCount() {
    return GetTickCount();
}

ClockFields ReadLocalClock() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return ClockFields{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

}  // namespace vesperin
