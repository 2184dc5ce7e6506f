// The `vesperin` command line: `seal` and `inspect`, with their help texts,
// errors and exit codes (cli/exit_codes.h). The same code runs natively and
// as the Windows console program; only cli/system.h and cli/local_time.h
// differ.
#pragma once
#include <string>
#include <vector>

namespace vesperin::cli {

// Runs one command line (UTF-8 arguments, the program's name first) and
// returns its exit code.
int RunVesperin(const std::vector<std::string>& arguments);

}  // namespace vesperin::cli
