// Whether the builder runs from the user's temporary folder. Explorer runs a
// program inside a zip from a folder it makes there for the zip
// ("%TEMP%\Temp1_<zip name>\"), and archive programs and chat clients do the
// same; Windows deletes such folders later, and with them the sealed file
// and data.txt the builder writes beside itself.
#pragma once
#include <windows.h>

#include "runtime/text.h"
#include "win/utf16.h"

namespace vesperin {

// `folder` in its long form when it lies inside `temporary` or is that folder
// itself, else the empty text. Both are full paths, with or without a final
// backslash; each is compared in its long form (8.3 names expanded), or as
// given when it cannot be made long, case-insensitively and only on whole
// names: "C:\Temp2" is not inside "C:\Temp". A drive's root is never taken
// for a temporary folder, since every folder on the drive lies inside it.
WideText FolderInsideTemporary(const wchar_t* folder, const wchar_t* temporary);

// The running builder's own folder in its long form when it lies inside the
// user's temporary folder (the one GetTempPathW names), else the empty text.
WideText OwnFolderIfTemporary();

// `before` (GBK), the folder, then `after` (GBK), in UTF-16: a message that
// names a folder, whatever characters its name has.
WideText NamingFolder(TextRef before, const wchar_t* folder, TextRef after);

}  // namespace vesperin
