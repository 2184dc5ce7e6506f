// `vesperin.exe`, the Windows console program: the command line arrives as
// UTF-16 (wmain), so file names outside every code page pass whole.
#include <windows.h>

#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/system.h"
#include "win/heap.h"
#include "win/utf16.h"

namespace vesperin {

// The console's way out when memory runs out: one line, no box.
void OnOutOfMemory() {
    static const char kLine[] = "vesperin: out of memory\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kLine, sizeof kLine - 1, &written, nullptr);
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
    return vesperin::cli::RunVesperin(arguments);
}
