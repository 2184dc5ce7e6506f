// `vesperin open` and `vesperin export`. open takes a strong sealed file
// (its round's beacon from the relays), a bare tlock age file (binary or
// armored; the relays and chain from the command line) or a classic sealed
// file (the time from a time server, as its viewer takes it), and gives the
// letter only once it opens. export cuts a strong sealed file's age file
// out, byte for byte, for drand's own tools.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/command_support.h"
#include "cli/http.h"

namespace vesperin::cli {

struct OpenOptions {
    std::string file;
    std::vector<std::string> relays;  // asked before those the file names
    std::string chainInfo;
    PasswordSource password;
    std::string output;      // empty: standard output
    std::string timeServer;  // empty: the classic viewer's own
};

// What opening needs from outside: the HTTP client and a monotonic clock in
// milliseconds (both stand-ins in tests).
struct OpenWorld {
    WebGetter get;
    std::function<int64_t()> nowMs;
};

int RunOpen(const OpenOptions& options, const OpenWorld& world, Failure* failure);

struct ExportOptions {
    std::string file;
    std::string output;
};

int RunExport(const ExportOptions& options, Failure* failure);

}  // namespace vesperin::cli
