// A strong-seal source that breaks the layer rules: the check must name
// the Windows header and the classic seal's header, and pass the rest.
#include <windows.h>

#include "blst.h"
#include "runtime/text.h"
#include "seal/sealfile.h"
#include "strong/tlock.h"
