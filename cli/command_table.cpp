// The commands and exit codes: see cli/command_table.h.
#include "cli/command_table.h"

#include "letters/horizon.h"

namespace vesperin::cli {

const std::vector<CommandRow>& Commands() {
    static const std::vector<CommandRow> rows = {
        {Command::kSeal, "seal",
         "Writes a sealed file: the viewer followed by the letter, readable only from the opening moment on and only "
         "with the password, if one is set; a strong letter may carry files beside its words (--attach). Classic (the default): the moment by a time server's clock (GMT+8). "
         "--strong: locked to a round of drand's randomness beacon, which nobody can open before the round is "
         "published."},
        {Command::kOpen, "open",
         "Opens a sealed file once its moment has come and gives the letter (UTF-8): a strong sealed file by its "
         "drand round (asked of the relays), a bare tlock age file (binary or armored) likewise, a classic sealed "
         "file by its time server's clock (GMT+8); with a recovery key, a strong letter or an age file at any time. "
         "A letter's files are saved with --files DIR. Nothing of the letter is shown before it opens."},
        {Command::kReseal, "reseal",
         "Opens a strong sealed file (or an age file) with its recovery key and seals the same letter again to a new "
         "moment, chain or relays: to move it to a later day, or to rescue it if drand stops. A password layer is "
         "carried over as it is: no password is needed."},
        {Command::kExport, "export",
         "Writes a strong sealed file's age file, byte for byte: drand's own tools open it once its round is out "
         "(then age -d with the password, when one is set), and age -d -i opens it with a recovery key."},
        {Command::kInspect, "inspect",
         "Tells when a sealed file opens, whether it needs a password, whether it carries a recovery key or files and "
         "whether it is whole; never shows the letter, its files' names or the password."},
    };
    return rows;
}

const CommandRow* FindCommand(const std::string& name) {
    for (const CommandRow& row : Commands()) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

namespace {

constexpr uint32_t kSeal = CommandBit(Command::kSeal);
constexpr uint32_t kOpen = CommandBit(Command::kOpen);
constexpr uint32_t kReseal = CommandBit(Command::kReseal);
constexpr uint32_t kExport = CommandBit(Command::kExport);
constexpr uint32_t kInspect = CommandBit(Command::kInspect);

// "a, b and c" or "a, b or c"
std::string Listed(const std::vector<std::string>& words, const char* last) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == words.size() ? last : ", ") + words[i];
    }
    return text;
}

}  // namespace

std::string CommandNames() {
    std::vector<std::string> names;
    for (const CommandRow& row : Commands()) names.emplace_back(row.name);
    return Listed(names, " and ");
}

const std::vector<ExitCodeRow>& ExitCodes() {
    static const std::vector<ExitCodeRow> rows = {
        {kExitOk, kSeal | kReseal, "sealed"},
        {kExitOk, kOpen, "opened (the letter was given)"},
        {kExitOk, kExport, "written"},
        {kExitOk, kInspect, "whole, and due by this computer's clock"},
        {kExitNotYet, kOpen, "not yet (the message names the moment)"},
        {kExitNotYet, kInspect, "whole, but not yet due by this computer's clock"},
        {kExitUsage, kEveryCommand,
         "bad command line or option value (an unknown option, a bad date, offset, relay, chain info or key, a "
         "password needed and not given, an output that is a file the command reads, --attach without --strong, a "
         "--files folder that is not empty, ...)"},
        {kExitDamaged, kOpen | kReseal | kInspect, "not a sealed file, or a damaged one"},
        {kExitDamaged, kExport, "not a strong sealed file (a classic seal holds no age file), or a damaged one"},
        {kExitUnreadable, kEveryCommand, "an input file is missing, a folder or cannot be read"},
        {kExitRefused, kSeal | kReseal,
         "the letter, a file of --attach (its name, a name twice, the size of all) or the password cannot be sealed "
         "as given, or a strong letter would open more than " +
             std::to_string(kStrongLimitYears) + " years ahead without a recovery key"},
        {kExitWriteFailed, kSeal | kReseal,
         "a file could not be written (the sealed file, or a new recovery key's), or the system gave no random bytes "
         "for a strong seal; a file that stood there is unchanged"},
        {kExitWriteFailed, kOpen, "the output file, or a file of the letter (--files), could not be written (the message "
                                  "names the files saved before it); a file that stood there is unchanged"},
        {kExitWriteFailed, kExport, "the output file could not be written; a file that stood there is unchanged"},
        {kExitNoTimeSource, kOpen, "no relay gave a good beacon, or the time server gave no time"},
        {kExitWrongPassword, kOpen, "wrong password"},
        {kExitNotTheKey, kOpen | kReseal,
         "the recovery key (--identity) does not open this letter; nothing of it is printed"},
    };
    return rows;
}

std::string NamesOf(uint32_t commands) {
    if (commands == kEveryCommand) return "every command";
    std::vector<std::string> names;
    for (const CommandRow& row : Commands()) {
        if (commands & CommandBit(row.command)) names.emplace_back(row.name);
    }
    return Listed(names, ", ");
}

std::string ExitCodeHelp(const Command* only) {
    std::string text = "Exit codes:\n";
    const std::vector<ExitCodeRow>& rows = ExitCodes();
    for (size_t i = 0; i < rows.size();) {
        std::string line;
        const ExitCode code = rows[i].code;
        for (; i < rows.size() && rows[i].code == code; ++i) {
            const ExitCodeRow& row = rows[i];
            if (only != nullptr) {
                if (row.commands & CommandBit(*only)) line = row.meaning;
            } else {
                line += (line.empty() ? "" : "; ") +
                        (row.commands == kEveryCommand ? row.meaning : NamesOf(row.commands) + ": " + row.meaning);
            }
        }
        if (!line.empty()) text += "  " + std::to_string(code) + "  " + line + "\n";
    }
    return text;
}

}  // namespace vesperin::cli
