// The GUI-free part of the Win32 layer may not use its GUI part.
#include <windows.h>

#include "seal/file_errors.h"
#include "win/utf16.h"
#include "win/gui/frame.h"
