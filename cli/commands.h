// The `vesperin` command line: its commands, their help texts, errors and
// exit codes (cli/command_table.h). The same code runs natively and as the
// Windows console program; what differs by platform sits behind
// cli/system.h, cli/local_time.h, cli/http.h and the code page layer, one
// file for each platform (cli/*_posix.cpp, cli/http_curl.cpp,
// cli/codepage_iconv.cpp; cli/win/).
#pragma once
#include <string>
#include <vector>

namespace vesperin::cli {

// Runs one command line (UTF-8 arguments, the program's name first) and
// returns its exit code.
int RunVesperin(const std::vector<std::string>& arguments);

}  // namespace vesperin::cli
