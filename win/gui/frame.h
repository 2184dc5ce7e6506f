// The process frame the builder and the viewer run in: the entry point, the
// out-of-memory way out, and the one way to end the process.
#pragma once
#include <cstdint>

namespace vesperin {

// Each program defines its start routine under this name; the frame's entry
// point runs it and ends the process with the code it returns (0).
int ProgramStart();

// Ends the process with `code` at once, running no DLL's detach code (a
// request left running may still be inside the HTTP component).
[[noreturn]] void ExitProgram(int32_t code);

}  // namespace vesperin
