// The console part may use Windows, the rest of the command line and the
// Win32 layer's GUI-free part, but not its GUI part.
#include <windows.h>

#include "cli/system.h"
#include "generated/viewer_image.h"
#include "seal/sealfile.h"
#include "win/files.h"
#include "win/gui/message_box.h"
