// The command line's commands and exit codes, as data: parsing and dispatch
// (cli/commands.cpp), --help and each command's help footer, the message for
// an unknown command, and docs/command-line.md, which a unit test compares
// with these tables, all take them from here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vesperin::cli {

enum class Command { kSeal, kOpen, kReseal, kExport, kInspect };

struct CommandRow {
    Command command;
    const char* name;
    const char* summary;  // what it does, as --help says it
};

// Every command, in the order --help and the docs list them.
const std::vector<CommandRow>& Commands();

// The row of a command's name, or null.
const CommandRow* FindCommand(const std::string& name);

// "seal, open, reseal, export and inspect"
std::string CommandNames();

enum ExitCode : int {
    kExitOk = 0,
    kExitNotYet = 1,
    kExitUsage = 2,
    kExitDamaged = 3,
    kExitUnreadable = 4,
    kExitRefused = 5,
    kExitWriteFailed = 6,
    kExitNoTimeSource = 7,
    kExitWrongPassword = 8,
    kExitNotTheKey = 9,
};

// A set of commands, one bit each.
constexpr uint32_t CommandBit(Command command) { return 1u << static_cast<int>(command); }
inline constexpr uint32_t kEveryCommand = (1u << 5) - 1;

// What an exit code means for some of the commands; a code that means
// different things to different commands has a row for each meaning.
struct ExitCodeRow {
    ExitCode code;
    uint32_t commands;  // CommandBit of each command that ends with it
    std::string meaning;
};

// In the order of their codes.
const std::vector<ExitCodeRow>& ExitCodes();

// "seal, reseal", or "every command".
std::string NamesOf(uint32_t commands);

// The exit codes as --help lists them: every one with the commands it is
// for, or (for one command's help) only those the command ends with.
std::string ExitCodeHelp(const Command* only = nullptr);

}  // namespace vesperin::cli
