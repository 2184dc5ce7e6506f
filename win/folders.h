// A folder a program makes and the files it writes into it, new, and taking
// them back. Paths are in their long form (LongForm, win/files.h), so they
// may be longer than MAX_PATH. A file of its own, so that a program that
// never makes a folder imports none of this.
#pragma once
#include <windows.h>

#include "runtime/text.h"

namespace vesperin {

// Makes the folder, which must not be there yet: 0, ERROR_ALREADY_EXISTS
// when a folder or a file of that name is, or the system's error.
DWORD MakeFolder(const wchar_t* longPath);

// Writes `bytes` into a new file (never one that is there: then
// ERROR_FILE_EXISTS) and flushes it to the disk: 0, or the system's error,
// and then the file is removed again. In a folder the program has just made
// no other program writes, so the file is written under its own name, with
// no temporary one, and not read back: a letter's file can be hundreds of
// megabytes, and a second copy of it in memory is what this avoids.
DWORD WriteFreshFile(const wchar_t* longPath, BytesRef bytes);

// Removes the file: true when it is gone. Removes the folder, only while it
// is empty.
bool RemoveFile(const wchar_t* longPath);
void RemoveFolder(const wchar_t* longPath);

}  // namespace vesperin
