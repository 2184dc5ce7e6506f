// SetProcessDPIAware is looked up, not imported: Windows XP has none, and an
// import it lacks would keep the program from starting there. In a file of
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

}  // namespace vesperin
