// A program without room for a manifest declares itself aware of the
// screen's DPI here instead (the viewers): Windows then draws its text at
// the screen's own size rather than stretching a 96 DPI bitmap.
#pragma once

namespace vesperin {

// System DPI awareness, declared through SetProcessDPIAware where this
// Windows has it (Vista and later), before the program shows anything.
void DeclareDpiAwareness();

// Per monitor, second version, where this Windows has it (10 1703 and
// later), else system awareness as above: what the builder's manifest says
// with dpiAwareness "PerMonitorV2, system" and dpiAware true (the strong
// viewer, whose resources have no room for a manifest).
void DeclarePerMonitorDpiAwareness();

}  // namespace vesperin
