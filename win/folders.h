// A folder a program makes, and taking back the files written into it (by
// the one safe writer, WriteNewFile in win/files.h) and the folder. Paths
// are in their long form (LongForm, win/files.h), so they may be longer
// than MAX_PATH. A file of its own, so that a program that never makes a
// folder imports none of this.
#pragma once
#include <windows.h>

#include "runtime/text.h"

namespace vesperin {

// Makes the folder, which must not be there yet: 0, ERROR_ALREADY_EXISTS
// when a folder or a file of that name is, or the system's error.
DWORD MakeFolder(const wchar_t* longPath);

// Removes the file: true when it is gone. Removes the folder, only while it
// is empty.
bool RemoveFile(const wchar_t* longPath);
void RemoveFolder(const wchar_t* longPath);

}  // namespace vesperin
