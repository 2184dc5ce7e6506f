// Test program for the process frame: runs inside the same frame as the
// builder and the viewer and provokes, by the word on its command line, one
// of the frame's ways out. The exit callback leaves "callback.txt" in the
// working directory, so the tests see that it ran.
#include <windows.h>

#include "runtime/platform.h"
#include "runtime/text.h"
#include "runtime/win/frame.h"
#include "runtime/win/services.h"

namespace vesperin {
namespace {

bool Has(const char* word) {
    const char* line = GetCommandLineA();
    const int n = lstrlenA(word);
    for (const char* p = line; *p != '\0'; ++p) {
        if (CompareStringA(LOCALE_INVARIANT, 0, p, n, word, n) == CSTR_EQUAL) return true;
    }
    return false;
}

void WriteMarker(const char* name, const char* text) {
    WriteWholeFile(name, TextBytes(text));
}

FARPROC g_slot = nullptr;

int ProbeMain() {
    if (Has("fatal-index")) {
        TextArray empty;
        Element(empty, 1);  // index outside 1..0
    } else if (Has("fatal-kind")) {
        CheckReadKind(11);
    } else if (Has("no-memory")) {
        Allocate(-1);
    } else if (Has("no-module")) {
        ResolveSystemFunction("nosuchmodule", "Anything", &g_slot);
    } else if (Has("no-function")) {
        ResolveSystemFunction("user32", "NoSuchFunction@@8", &g_slot);
    } else if (Has("resolve")) {
        // "#n" and "Name@@n" forms resolve from a mapped module.
        FARPROC byName = ResolveSystemFunction("kernel32", "GetTickCount@@0", &g_slot);
        FARPROC direct = GetProcAddress(GetModuleHandleA("kernel32"), "GetTickCount");
        WriteMarker("resolve.txt", byName == direct && g_slot == direct ? "same" : "different");
    } else if (Has("release")) {
        // Constants in the image, small values and null are left alone;
        // only the heap block goes back.
        static const char kConstant[] = "constant";
        Release(nullptr);
        Release(reinterpret_cast<void*>(0x1234));
        Release(kConstant);
        Release(Allocate(16));
        WriteMarker("release.txt", kConstant);
    }
    return 0;
}

void ProbeExitCallback() {
    WriteMarker("callback.txt", "ran");
}

}  // namespace

const ProgramDescription kProgram = {ProbeMain, ProbeExitCallback, nullptr, nullptr};

}  // namespace vesperin
