// Splitting a path in the system code page at its last backslash.
#pragma once
#include "runtime/text.h"

namespace vesperin {

// 1-based position of the last "\" that is a separator, or 0 when there is
// none. Double-byte characters are stepped over: in GBK a trail byte can be
// 0x5C, and taking it for a separator would cut a directory name in half.
int32_t LastPathSeparator(TextRef path);

// The part before the last separator (the whole path when there is none),
// and the part after it (the whole path when there is none).
Text PathDirectory(TextRef path);
Text PathFileName(TextRef path);

}  // namespace vesperin
