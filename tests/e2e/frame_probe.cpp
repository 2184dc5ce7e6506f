// Test program for the process frame: runs inside the same frame as the
// builder and the viewer and, by the word on its command line, takes the
// frame's ways out: "no-memory" runs out of memory, anything else returns.
#include <windows.h>

#include "runtime/platform.h"
#include "win/gui/frame.h"

namespace vesperin {
namespace {

bool Has(const wchar_t* word) {
    const wchar_t* line = GetCommandLineW();
    const int n = lstrlenW(word);
    for (const wchar_t* p = line; *p != L'\0'; ++p) {
        if (CompareStringW(LOCALE_INVARIANT, 0, p, n, word, n) == CSTR_EQUAL) return true;
    }
    return false;
}

}  // namespace

int ProgramStart() {
    if (Has(L"no-memory")) Allocate(-1);
    if (Has(L"exit-here")) ExitProgram(0);
    return 0;
}

}  // namespace vesperin
