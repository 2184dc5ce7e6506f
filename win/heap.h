// The heap behind every Text, ByteSet and WideText block in the Windows
// programs: Allocate and Release of runtime/platform.h on the process heap.
#pragma once

namespace vesperin {

// What a program does when Allocate finds no memory; it must not return.
// The GUI frame shows its "内存不足" box (win/gui/frame.cpp), the console
// program writes a line to standard error (cli/win/console_main.cpp).
[[noreturn]] void OnOutOfMemory();

}  // namespace vesperin
