// The console part may use Windows and the rest of the command line.
#include <windows.h>

#include "cli/system.h"
#include "cli/win/utf16.h"
#include "seal/sealfile.h"
