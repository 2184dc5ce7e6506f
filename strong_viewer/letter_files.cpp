// The letter with its files, and the one way they leave the viewer: all of
// them saved into a new folder beside the sealed file. Written for size (the
// viewer heads every strong sealed file): texts are put together in plain
// buffers, and a save builds every path in one.
#include "strong_viewer/letter_files.h"

#include <objbase.h>

#include "seal/file_errors.h"
#include "strong_viewer/strong_viewer_ids.h"
#include "win/files.h"
#include "win/folders.h"
#include "win/gui/dialogs.h"
#include "win/gui/message_box.h"
#include "win/gui/notes_commands.h"
#include "win/gui/viewer_windows.h"

namespace vesperin {
namespace {

// ---- Texts ----

// Copies `text` to `out`, ended; its end.
wchar_t* Put(wchar_t* out, const wchar_t* text) {
    while ((*out = *text++) != 0) ++out;
    return out;
}

// `format` with each '%' replaced by the next of `args`.
WideText Say(const wchar_t* format, const wchar_t* const* args) {
    int32_t length = lstrlenW(format) + 1;
    const wchar_t* const* arg = args;
    for (const wchar_t* f = format; *f != 0; ++f) {
        if (*f == L'%') length += lstrlenW(*arg++);
    }
    auto* said = static_cast<wchar_t*>(Allocate(length * 2));
    wchar_t* out = said;
    for (; *format != 0; ++format) {
        if (*format == L'%') {
            out = Put(out, *args++);
        } else {
            *out++ = *format;
        }
    }
    return WideText::Adopt(said);
}

// A file's name as it is (the reader admits only names a Windows folder
// takes as they are), UTF-8 as UTF-16, into `out`, ended: its end. A name
// never takes more UTF-16 units than UTF-8 bytes.
wchar_t* PutName(wchar_t* out, const ZipEntry& file) {
    out += MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(file.name.p), file.name.n, out, file.name.n);
    *out = 0;
    return out;
}

// Decimal digits, or a number and its tenth, into `out`: its end.
wchar_t* PutNumber(wchar_t* out, uint32_t whole, uint32_t tenths = 10) {
    char digits[24];
    const int length = tenths < 10 ? wsprintfA(digits, "%u.%u", whole, tenths) : wsprintfA(digits, "%u", whole);
    for (int i = 0; i < length; ++i) *out++ = static_cast<wchar_t>(digits[i]);
    *out = 0;
    return out;
}

// A size as people read it, and as the page writes it: bytes below 1 KB,
// then KB (with a decimal below 10 KB), then MB with a decimal. Into `out`
// (24 characters of room): its end.
wchar_t* PutSize(wchar_t* out, uint32_t bytes) {
    if (bytes < 1024) return Put(PutNumber(out, bytes), L" 字节");
    if (bytes >= 1024 * 1024) {
        const uint32_t tenths = (bytes / 1024 * 10 + 512) / 1024;  // a letter holds at most 256 MB: no overflow
        return Put(PutNumber(out, tenths / 10, tenths % 10), L" MB");
    }
    const uint32_t tenths = (bytes * 10 + 512) / 1024;
    return Put(bytes < 10 * 1024 ? PutNumber(out, tenths / 10, tenths % 10) : PutNumber(out, (bytes + 512) / 1024),
               L" KB");
}

// One line per file, its size, a tab and its name, in the sealer's order;
// above them the total: "附件：3 个文件，共 6.7 MB".
void ShowFiles(HWND window, const LetterContents& contents) {
    uint32_t total = 0;  // at most the letter's 256 MB
    int32_t length = 1;
    for (int32_t i = 0; i < contents.fileCount; ++i) {
        total += static_cast<uint32_t>(contents.fileEntries[i].data.n);
        length += contents.fileEntries[i].name.n + 28;
    }
    const WideText list = WideText::Adopt(static_cast<wchar_t*>(Allocate(length * 2)));
    wchar_t* out = const_cast<wchar_t*>(list.c_str());
    for (int32_t i = 0; i < contents.fileCount; ++i) {
        const ZipEntry& file = contents.fileEntries[i];
        out = PutName(Put(PutSize(Put(out, i > 0 ? L"\r\n" : L""), static_cast<uint32_t>(file.data.n)), L"\t"), file);
    }
    const UINT sizeColumn = 44;  // dialog units: "1023 字节" and a little room
    SendMessageW(GetDlgItem(window, IDC_FILES_LIST), EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&sizeColumn));
    SetDlgItemTextW(window, IDC_FILES_LIST, list.c_str());
    wchar_t count[12], size[24];
    PutNumber(count, static_cast<uint32_t>(contents.fileCount));
    PutSize(size, total);
    const wchar_t* args[] = {count, size};
    SetDlgItemTextW(window, IDC_FILES_TOTAL, Say(L"附件：% 个文件，共 %", args).c_str());
}

// ---- Saving ----

// Every file into a folder of its own that nothing had before, beside the
// sealed file and named after it: its name without ".exe" (and without the
// dots and blanks Windows drops from the end of a folder's name), or the
// first of "<name> (2)", "(3)", ... not yet taken, so a second save goes to
// a new folder and nothing already there is touched. Each file goes
// through the one safe writer, new (never one that is there), read back
// and compared, or not written at all; after a
// failure every file this save wrote goes again, and the folder with them,
// and the message names the file. After a save the folder is opened, never
// a file of the letter.
void OnSave(HWND window, const LetterContents& contents) {
    // The paths in their long form, built in one buffer: the folder,
    // " (n)", a backslash and a name of at most kZipNameMaxUnits.
    const WideText own = LongForm(OwnPath().c_str());
    const wchar_t* ownPath = own.c_str();
    int32_t end = own.Length();
    int32_t nameStart = 0;
    for (int32_t i = 0; i < end; ++i) {
        if (ownPath[i] == L'\\') nameStart = i + 1;
    }
    const int32_t whole = end;
    if (end - nameStart >= 4 && ownPath[end - 4] == L'.' && (ownPath[end - 3] | 0x20) == L'e' &&
        (ownPath[end - 2] | 0x20) == L'x' && (ownPath[end - 1] | 0x20) == L'e') {
        end -= 4;
    }
    while (end > nameStart && (ownPath[end - 1] == L'.' || ownPath[end - 1] == L' ')) --end;
    if (end == nameStart) end = whole;
    const WideText buffer = WideText::Adopt(static_cast<wchar_t*>(Allocate((whole + 16 + kZipNameMaxUnits + 1) * 2)));
    wchar_t* path = const_cast<wchar_t*>(buffer.c_str());
    for (int32_t i = 0; i < end; ++i) path[i] = ownPath[i];
    wchar_t* folderEnd = path;
    DWORD error = ERROR_ALREADY_EXISTS;
    for (uint32_t n = 1; n <= 9999 && error == ERROR_ALREADY_EXISTS; ++n) {
        folderEnd = path + end;
        *folderEnd = 0;
        if (n > 1) folderEnd = Put(PutNumber(Put(folderEnd, L" ("), n), L")");
        error = MakeFolder(path);
    }
    int32_t written = 0;
    for (; error == 0 && written < contents.fileCount; ++written) {
        *folderEnd = L'\\';
        PutName(folderEnd + 1, contents.fileEntries[written]);
        error = WriteNewFile(path, contents.fileEntries[written].data);
    }
    bool cleaned = true;
    for (int32_t i = 0; error != 0 && i + 1 < written; ++i) {
        PutName(folderEnd + 1, contents.fileEntries[i]);
        cleaned &= RemoveFile(path);
    }
    *folderEnd = 0;
    if (error != 0 && written > 0) RemoveFolder(path);
    // The folder as people write it: "\\?\C:\..." as "C:\...", and
    // "\\?\UNC\server\..." as "\\server\...".
    wchar_t* folder = path + 4;
    if (folder[0] == L'U' && folder[1] == L'N' && folder[2] == L'C') {
        folder += 2;
        folder[0] = L'\\';
    }
    const WideText cause = ToWide(FileErrorCause(error));
    wchar_t number[12];
    wchar_t name[kZipNameMaxUnits + 1];
    PutNumber(number, static_cast<uint32_t>(written));
    if (written > 0) PutName(name, contents.fileEntries[written - 1]);
    const wchar_t* args[] = {folder, cause.c_str()};
    const WideText left = Say(cleaned ? L"这次保存写入的文件都已删除。" : L"这次保存写入的文件没能全部删除，在文件夹“%”里。",
                              args);
    const wchar_t* fileArgs[] = {number, name, cause.c_str(), left.c_str()};
    const WideText message = error == 0     ? Say(L"全部附件已保存到这个文件夹：\n%", args)
                             : written == 0 ? Say(L"保存没有完成：无法新建文件夹“%”（%），附件一个也没有保存。", args)
                                            : Say(L"保存没有完成：第 % 个文件“%”无法写入（%）。%", fileArgs);
    ShowMessage(message.c_str(), error == 0 ? 0 : MB_ICONERROR, "提示");
    if (error != 0) return;
    // The shell is loaded for this alone, not with the program: it is one of
    // the system's known DLLs, always its own copy, never one beside the
    // sealed file.
    using Open = HINSTANCE(WINAPI*)(HWND, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, INT);
    const auto open = reinterpret_cast<Open>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryA("shell32.dll"), "ShellExecuteW")));
    if (open == nullptr) return;
    CoInitialize(nullptr);  // the shell may hand the folder to an extension
    open(window, L"open", folder, nullptr, nullptr, SW_SHOWNORMAL);
}

// ---- The window ----

struct FilesWindow {
    const wchar_t* words;
    const LetterContents* contents;
};

void OnFilesInit(HWND window, void* data) {
    const FilesWindow& shown = *static_cast<FilesWindow*>(data);
    PrepareLetterWindow(window, shown.words);
    ShowFiles(window, *shown.contents);
}

void OnFilesCommand(HWND window, void* data, int id) {
    if (id == IDC_FILES_SAVE) {
        OnSave(window, *static_cast<FilesWindow*>(data)->contents);
        return;
    }
    RunNotesCommand(window, id);
}

INT_PTR CALLBACK FilesWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    static const DialogHandlers handlers = {OnFilesInit, OnFilesCommand};
    return HandleDialogMessage(handlers, window, message, wParam, lParam);
}

}  // namespace

void ShowLetterWithFiles(const wchar_t* words, const LetterContents& contents) {
    FilesWindow shown = {words, &contents};
    RunDialog(IDD_LETTER_FILES, FilesWindowProc, &shown);
}

}  // namespace vesperin
