// The command line uses the core (the strong seal too) and any system header, but neither the
// Win32 layer nor (outside cli/win/) its own console part.
#include <unistd.h>

#include "runtime/text.h"
#include "seal/sealing.h"
#include "strong/beacon.h"
#include "generated/viewer_image.h"
#include "win/utf16.h"
#include "cli/win/console.h"
