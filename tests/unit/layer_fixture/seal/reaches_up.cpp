// A core source that breaks the layer rules in every way the check knows:
// the build must refuse it (tests/unit, LayerCheck).
#include <windows.h>

#include "win/gui/frame.h"
#include "viewer/network_time.h"

#include "cli/commands.h"
