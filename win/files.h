// Whole files for all three Windows programs: the one safe write, the read,
// the program's own path and the folder beside it. Paths are UTF-16
// throughout, so folders and file names that GBK cannot spell work, and so
// do paths longer than MAX_PATH.
#pragma once
#include <windows.h>

#include <cstdint>

#include "runtime/text.h"
#include "seal/file_errors.h"
#include "win/utf16.h"

namespace vesperin {

struct ReadResult {
    ByteSet bytes;  // empty for an empty file, too
    DWORD error;    // 0, or why the file could not be read
};
// The file's bytes. Other handles may hold the file open for reading or
// writing meanwhile (the viewer reads its own running executable).
ReadResult ReadWholeFile(const wchar_t* path);

// Replaces the file with `bytes`, or leaves it as it was. `path` is
// absolute, with backslashes between its parts (GetFullPathNameW makes any
// path so). The bytes go to a temporary file of its own beside the target
// ("<name>.~vesperin<id>.tmp"), are read back and compared there a megabyte
// at a time (a file is never held twice), and only then does that file take
// the target's place; on any failure only that temporary file is removed,
// never the target. Stale temporary files of the same target that no
// running program holds are removed first. 0 when the target now holds
// exactly `bytes`, else the system's error code (or kWriteNotVerified).
DWORD WriteWholeFile(const wchar_t* path, BytesRef bytes);

// The same for a file that must not exist yet (a recovery key, a letter's
// file): written, read back and compared in a temporary file beside the
// target as above, then renamed to the target only if nothing is there, so
// an existing file is never replaced (ERROR_ALREADY_EXISTS); on any failure
// only that temporary file is removed.
DWORD WriteNewFile(const wchar_t* path, BytesRef bytes);

// The form of an absolute path with backslashes that Windows takes beyond
// MAX_PATH: "\\?\C:\..." or "\\?\UNC\server\share\...".
WideText LongForm(const wchar_t* path);

// The running executable's full path; a file name joined to its folder.
WideText OwnPath();
WideText FileBesideProgram(const wchar_t* name);

}  // namespace vesperin
