// `vesperin.exe`, the Windows console program: the command line arrives as
// UTF-16 (wmain), so file names outside every code page pass whole.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/system.h"
#include "win/heap.h"
#include "win/http_exchange.h"
#include "win/utf16.h"

namespace vesperin {
namespace {

// Ends the process at once, without the DLLs' detach code, after flushing
// whatever the C runtime holds for its streams (the commands' own lines
// went out unbuffered, through WriteFile or WriteConsoleW, before this).
// For the end with a request still running: see wmain.
[[noreturn]] void EndWithoutDetach(UINT code) {
    std::fflush(nullptr);
    for (;;) TerminateProcess(GetCurrentProcess(), code);
}

}  // namespace

// The console's way out when memory runs out: one line, no box.
void OnOutOfMemory() {
    static const char kLine[] = "vesperin: out of memory\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kLine, sizeof kLine - 1, &written, nullptr);
    if (HttpWorkersLeftRunning() > 0) EndWithoutDetach(70);
    ExitProcess(70);
}

}  // namespace vesperin

extern "C" int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        const vesperin::ByteSet utf8 = vesperin::Utf8FromWide(argv[i], lstrlenW(argv[i]));
        arguments.emplace_back(utf8.Length() > 0 ? reinterpret_cast<const char*>(utf8.Data()) : "",
                               static_cast<size_t>(utf8.Length()));
    }
    const int code = vesperin::cli::RunVesperin(arguments);
    // A request given up after its turn (a silent relay or time server) may
    // still be inside the system's HTTP component on its worker thread. The
    // C runtime's end would call ExitProcess, which kills that thread where
    // it stands and then runs the component's detach code: now and then the
    // process crashed or hung there, after the right output. Without such a
    // worker the ordinary end stays.
    if (vesperin::HttpWorkersLeftRunning() > 0) vesperin::EndWithoutDetach(static_cast<UINT>(code));
    return code;
}
