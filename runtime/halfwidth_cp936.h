// Full-width forms mapped to their single-byte forms as code page 936's
// tables map them, for the hosts that have no such tables of their own: the
// native stand-in and the page's WebAssembly core. The Windows programs ask
// the system instead (LCMapString), which gives the same bytes.
#pragma once
#include "runtime/text.h"

namespace vesperin {

Text MapToHalfWidthCp936(TextRef text);

}  // namespace vesperin
