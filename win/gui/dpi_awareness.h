// A program without room for a manifest declares itself aware of the
// screen's DPI here instead (the classic viewer): Windows then draws its
// text at the screen's own size rather than stretching a 96 DPI bitmap.
#pragma once

namespace vesperin {

// System DPI awareness, declared through SetProcessDPIAware where this
// Windows has it (Vista and later), before the program shows anything.
void DeclareDpiAwareness();

}  // namespace vesperin
