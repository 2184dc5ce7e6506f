// SetProcessDPIAware (and SetProcessDpiAwarenessContext) are looked up, not
// imported: Windows XP has neither, and an import it lacks would keep the
// program from starting there. In a file of
// its own, so that only a program that calls it carries the lookup's import.
#include "win/gui/dpi_awareness.h"

#include <windows.h>

namespace vesperin {

void DeclareDpiAwareness() {
    using Declare = BOOL(WINAPI*)();
    const auto declare = reinterpret_cast<Declare>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32"), "SetProcessDPIAware")));
    if (declare != nullptr) declare();
}

void DeclarePerMonitorDpiAwareness() {
    using DeclareContext = BOOL(WINAPI*)(HANDLE);
    const auto declare = reinterpret_cast<DeclareContext>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32"), "SetProcessDpiAwarenessContext")));
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, which the headers of this
    // toolchain may lack.
    if (declare == nullptr || !declare(reinterpret_cast<HANDLE>(-4))) DeclareDpiAwareness();
}

}  // namespace vesperin
