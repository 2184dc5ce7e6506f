// The process frame both programs run in: start-up and shut-down order,
// the heap behind every Text and ByteSet block, fatal errors, and system
// functions resolved at their first use.
#pragma once
#include <windows.h>

#include <cstdint>

#include "runtime/text.h"

namespace vesperin {

// What a program hands the frame. The hooks let the viewer bring COM up and
// down without the builder importing it.
struct ProgramDescription {
    int (*start)();           // the start routine; returns the exit code (0)
    void (*exitCallback)();   // releases the program's process-wide values
    void (*startUp)();        // optional, runs before the start routine
    void (*shutDown)();       // optional, runs after modules are unloaded
};

// Each program defines this; the frame's entry point runs it.
extern const ProgramDescription kProgram;

[[noreturn]] void ExitProgram(int32_t code);

// Looks a function up in a module (loading the module when it is not mapped
// yet), stores it in `slot` and returns it. "#n" names ordinal n; a name
// whose first "@" is followed by another "@" is cut there. Ends the process
// with a "DLL ERROR" message when the module or function cannot be had.
FARPROC ResolveSystemFunction(TextRef module, TextRef name, FARPROC* slot);

// SetWindowTextA, resolved from user32 on its first call.
BOOL CallSetWindowText(HWND window, const char* text);

}  // namespace vesperin
