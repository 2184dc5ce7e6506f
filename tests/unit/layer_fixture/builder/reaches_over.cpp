// A builder source that breaks the layer rules: the viewers' folders are
// out of reach; the generated images and the letters are not.
#include "generated/viewer_image.h"
#include "letters/horizon.h"
#include "viewer/network_time.h"
