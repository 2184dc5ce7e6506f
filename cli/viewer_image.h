// The viewer's exact bytes, embedded at build time from the built viewer.exe
// (cmake/embed_viewer.cmake writes the definition).
#pragma once
#include <cstdint>

namespace vesperin {

extern const uint8_t kViewerImage[];
extern const int32_t kViewerImageSize;

}  // namespace vesperin
