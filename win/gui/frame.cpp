// The process frame: the entry point and the way out of both GUI programs.
#include "win/gui/frame.h"

#include <windows.h>

#include "win/gui/message_box.h"
#include "win/heap.h"

namespace vesperin {

void ExitProgram(int32_t code) {
    // Ends the process without the DLLs' detach code, which ExitProcess
    // would run after killing the other threads: a request the program
    // stopped waiting for may still be inside the HTTP component on its
    // worker thread, and the component detached under it can crash or hang
    // the process after everything was shown. Nothing here needs the detach:
    // every file is written and closed before the program ends, nothing
    // is buffered in the C runtime, and this thread holds no COM apartment
    // or OLE clipboard. (HANDLE)-1 is the current process; the call does
    // not return, and were it to, it is made again.
    for (;;) TerminateProcess(reinterpret_cast<HANDLE>(-1), static_cast<UINT>(code));
}

void OnOutOfMemory() {
    // Nothing here may allocate: the text and the title are wide already.
    ShowWideMessage(L"内存不足", MB_ICONERROR, L"error");
    ExitProgram(0);
}

}  // namespace vesperin

// The process entry point. The programs take no command line and need
// nothing of the C runtime's start-up, so the frame starts them itself.
extern "C" void WINAPI VesperinEntry() {
    // The date-time arithmetic expects the floating-point units' initial
    // state: round to nearest, every exception masked (x87 and SSE alike).
    const unsigned int sseDefault = 0x1F80;
    __asm__ __volatile__("fninit\n\tldmxcsr %0" : : "m"(sseDefault));
    vesperin::ExitProgram(vesperin::ProgramStart());
}
