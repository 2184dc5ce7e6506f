#include "builder/temporary_folder.h"

#include "win/files.h"

namespace vesperin {
namespace {

// GetLongPathNameW's answer, empty when it fails (the path does not exist,
// or the call refuses it).
WideText Expanded(const wchar_t* path) {
    // The answer's length can change between the two calls when a folder is
    // renamed meanwhile: asked again until it fits.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD size = GetLongPathNameW(path, nullptr, 0);
        if (size == 0) return WideText();
        WideText buffer = WideText::Adopt(static_cast<wchar_t*>(Allocate(static_cast<int32_t>(size) * 2)));
        const DWORD length = GetLongPathNameW(path, buffer.Data(), size);
        if (length == 0) return WideText();
        if (length < size) return buffer;
    }
    return WideText();
}

// A full path with its 8.3 names expanded, or as given when that cannot be
// done. Beyond MAX_PATH the call takes only the "\\?\" form of a drive path
// (and answers in that form); it is tried after the plain form, which is
// the only one Wine expands.
WideText LongName(const wchar_t* path) {
    WideText plain = Expanded(path);
    if (plain.Length() > 0) return plain;
    if (path[0] != 0 && path[1] == L':') {
        const int32_t prefix = 4;  // "\\?\"
        WideText prefixed = Expanded(JoinWide(L"\\\\?\\", path).c_str());
        if (prefixed.Length() > prefix) return WideText::Copy(prefixed.c_str() + prefix, prefixed.Length() - prefix);
    }
    return WideText::Copy(path, lstrlenW(path));
}

// The length of a path without its final backslashes.
int32_t TrimmedLength(const wchar_t* path) {
    int32_t length = lstrlenW(path);
    while (length > 0 && path[length - 1] == L'\\') --length;
    return length;
}

// The first `n` characters of `s` in upper case by the rules the file
// system compares names with: LCMapStringW's own, unless asked for a
// language's (CompareStringOrdinal, which compares so in one call, came only
// with Vista). As given, should the mapping fail.
WideText UpperCase(const wchar_t* s, int32_t n) {
    WideText upper = WideText::Adopt(static_cast<wchar_t*>(Allocate((n + 1) * 2)));
    if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, s, n, upper.Data(), n) != n) return WideText::Copy(s, n);
    return upper;
}

bool LiesInside(const wchar_t* folder, const wchar_t* outer) {
    const int32_t n = TrimmedLength(outer);
    const bool driveRoot = n == 2 && outer[1] == L':';
    if (n == 0 || driveRoot) return false;
    const int32_t m = TrimmedLength(folder);
    if (m < n || (m > n && folder[n] != L'\\')) return false;
    const WideText a = UpperCase(folder, n);
    const WideText b = UpperCase(outer, n);
    return SameBytes(BytesRef(reinterpret_cast<const uint8_t*>(a.c_str()), n * 2),
                     BytesRef(reinterpret_cast<const uint8_t*>(b.c_str()), n * 2));
}

}  // namespace

WideText FolderInsideTemporary(const wchar_t* folder, const wchar_t* temporary) {
    WideText longFolder = LongName(folder);
    WideText longTemporary = LongName(temporary);
    if (!LiesInside(longFolder.c_str(), longTemporary.c_str())) return WideText();
    return WideText::Copy(longFolder.c_str(), TrimmedLength(longFolder.c_str()));
}

WideText OwnFolderIfTemporary() {
    // The folder the builder writes into, with its final backslash.
    WideText folder = FileBesideProgram(L"");
    // GetTempPathW answers at most MAX_PATH + 1 characters and a final
    // backslash; 0 when it has no folder to name.
    wchar_t temporary[MAX_PATH + 2] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 2, temporary);
    if (length == 0 || length > MAX_PATH + 1) return WideText();
    return FolderInsideTemporary(folder.c_str(), temporary);
}

WideText NamingFolder(TextRef before, const wchar_t* folder, TextRef after) {
    WideText head = JoinWide(ToWide(before).c_str(), folder);
    return JoinWide(head.c_str(), ToWide(after).c_str());
}

}  // namespace vesperin
