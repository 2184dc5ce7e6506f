// `vesperin.exe`, the Windows console program: the command line arrives as
// UTF-16 (wmain), so file names outside every code page pass whole.
#include <windows.h>

#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/win/utf16.h"

extern "C" int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(vesperin::cli::Utf8FromWide(argv[i]));
    return vesperin::cli::RunVesperin(arguments);
}
