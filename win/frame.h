// The process frame both programs run in: start-up and shut-down order,
// the heap behind every Text and ByteSet block, and the out-of-memory way
// out.
#pragma once
#include <windows.h>

#include <cstdint>

namespace vesperin {

// What a program hands the frame. The hooks let the viewer bring COM up and
// down without the builder importing it.
struct ProgramDescription {
    int (*start)();           // the start routine; returns the exit code (0)
    void (*exitCallback)();   // optional, runs first on every way out
    void (*startUp)();        // optional, runs before the start routine
    void (*shutDown)();       // optional, runs after the exit callback
};

// Each program defines this; the frame's entry point runs it.
extern const ProgramDescription kProgram;

// Runs the exit callback, then the shut-down hook, then ends the process.
[[noreturn]] void ExitProgram(int32_t code);

}  // namespace vesperin
