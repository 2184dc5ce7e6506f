// The GUI part sees the GUI-free part and the core, not the programs.
#include <windows.h>

#include "win/files.h"
#include "win/gui/message_box.h"
#include "viewer/viewer_ids.h"
