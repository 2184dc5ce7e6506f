// System services on top of the frame: whole files, the run directory, the
// program's own file name and the one message-box entry point.
#pragma once
#include <cstdint>

#include "runtime/text.h"

namespace vesperin {

// The file's bytes; empty when it cannot be opened. Other handles may hold
// the file open for reading or writing meanwhile (the viewer reads its own
// running executable).
ByteSet ReadWholeFile(TextRef path);

// Replaces the file with `bytes`. The bytes go to a new file in the same
// directory first, which then takes the target's place, so a failed write
// never leaves the old file damaged or half-written. True when the file
// now holds exactly `bytes`.
bool WriteWholeFile(TextRef path, BytesRef bytes);

// The directory of the running executable, without a trailing backslash.
Text GetRunDirectory();
// The running executable's file name without its directory.
Text GetOwnFileName();

// MessageBoxA without an owner window; no title means "信息". Returns the
// pressed button's identifier minus 1.
int32_t ShowMessage(TextRef text, int32_t flags, const char* title = nullptr);

}  // namespace vesperin
