// The viewers this build embeds, which head the files it seals and name
// the files it inspects as "this build".
#pragma once
#include "generated/strong_viewer_image.h"
#include "generated/viewer_image.h"
#include "runtime/text.h"

namespace vesperin::cli {

inline BytesRef ViewerImage() { return BytesRef(kViewerImage, kViewerImageSize); }
// Empty in a build made without the strong viewer.
inline BytesRef StrongViewerImage() { return BytesRef(kStrongViewerImage, kStrongViewerImageSize); }

}  // namespace vesperin::cli
