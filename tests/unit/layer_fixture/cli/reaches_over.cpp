// The command line uses the core and any system header, but neither the GUI
// programs' Win32 layer nor (outside cli/win/) its own console part.
#include <unistd.h>

#include "runtime/text.h"
#include "seal/sealing.h"
#include "win/wide.h"
#include "cli/win/utf16.h"
