// Test program for the process frame: runs inside the same frame as the
// builder and the viewer and provokes, by the word on its command line, one
// of the frame's ways out. The exit callback leaves "callback.txt" in the
// working directory, so the tests see that it ran.
#include <windows.h>

#include "runtime/platform.h"
#include "runtime/text.h"
#include "win/frame.h"
#include "win/services.h"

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

void WriteMarker(const wchar_t* name, const char* text) {
    WriteWholeFile(name, TextBytes(text));
}

int ProbeMain() {
    if (Has(L"no-memory")) {
        Allocate(-1);
    } else if (Has(L"exit-here")) {
        ExitProgram(0);
    } else if (Has(L"release")) {
        // Constants in the image, small values and null are left alone;
        // only the heap block goes back.
        static const char kConstant[] = "constant";
        Release(nullptr);
        Release(reinterpret_cast<void*>(0x1234));
        Release(kConstant);
        Release(Allocate(16));
        WriteMarker(L"release.txt", kConstant);
    }
    return 0;
}

void ProbeExitCallback() {
    WriteMarker(L"callback.txt", "ran");
}

}  // namespace

const ProgramDescription kProgram = {ProbeMain, ProbeExitCallback, nullptr, nullptr};

}  // namespace vesperin
