// A letters source that breaks the layer rules: the check must name the
// Windows header and the Win32 layer's, and pass the core's.
#include <windows.h>

#include "seal/sealfile.h"
#include "strong/strong_file.h"
#include "win/utf16.h"
