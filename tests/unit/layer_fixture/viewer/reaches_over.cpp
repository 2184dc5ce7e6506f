// A classic viewer source that breaks the layer rules: the strong seal and
// the letters never reach the classic viewer; the Win32 layer and the
// classic core may.
#include "letters/letter_kind.h"
#include "seal/unlock.h"
#include "strong/tlock.h"
#include "win/gui/frame.h"
