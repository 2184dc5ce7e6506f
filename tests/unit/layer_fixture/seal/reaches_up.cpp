// A core source that breaks the layer rules in every way the check knows:
// the build must refuse it (tests/unit, LayerCheck).
#include <windows.h>

#include "win/frame.h"
#include "viewer/viewer.h"

#include "cli/commands.h"
