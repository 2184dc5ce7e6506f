// The commands and exit codes as docs/command-line.md states them, against
// the tables the program runs on, and the help texts made from them.
#include "cli/command_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vesperin::cli {
namespace {

std::vector<std::string> DocLines() {
    std::ifstream file(VESPERIN_COMMAND_LINE_DOC);
    EXPECT_TRUE(file.good()) << VESPERIN_COMMAND_LINE_DOC;
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

std::string WithoutBackticks(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '`'), text.end());
    return text;
}

std::string Trimmed(const std::string& text) {
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return std::string();
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

TEST(CommandTable, TheDocsNameEveryCommandInTheTablesOrder) {
    // The synopsis: "    vesperin NAME ..." lines, a command's forms together.
    std::vector<std::string> named;
    for (const std::string& line : DocLines()) {
        if (line.rfind("    vesperin ", 0) != 0) continue;
        const std::string name = line.substr(13, line.find(' ', 13) - 13);
        if (named.empty() || named.back() != name) named.push_back(name);
    }
    std::vector<std::string> commands;
    for (const CommandRow& row : Commands()) commands.emplace_back(row.name);
    EXPECT_EQ(named, commands);
}

TEST(CommandTable, TheDocsExitCodesAreTheTable) {
    // The rows "| code | commands | meaning |" under "## Exit codes".
    std::vector<std::string> documented;
    bool inSection = false;
    for (const std::string& line : DocLines()) {
        if (line.rfind("## ", 0) == 0) inSection = line == "## Exit codes";
        if (!inSection || line.size() < 3 || line[0] != '|' || line[2] < '0' || line[2] > '9') continue;
        std::vector<std::string> cells;
        std::stringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) cells.push_back(Trimmed(WithoutBackticks(cell)));
        documented.push_back(cells.size() == 3 ? cells[0] + " | " + cells[1] + " | " + cells[2] : line);
    }
    std::vector<std::string> table;
    for (const ExitCodeRow& row : ExitCodes()) {
        table.push_back(std::to_string(row.code) + " | " + NamesOf(row.commands) + " | " + row.meaning);
    }
    EXPECT_EQ(documented, table);
}

TEST(CommandTable, EachCommandsHelpListsTheCodesItEndsWith) {
    const Command reseal = Command::kReseal;
    const std::string help = ExitCodeHelp(&reseal);
    for (const char* line : {"  0  sealed\n", "  3  not a sealed file", "  5  the letter, a file of --attach",
                             "  6  a file could not be written", "  9  the recovery key"}) {
        EXPECT_NE(help.find(line), std::string::npos) << line << " in " << help;
    }
    for (const char* absent : {"  1  ", "  7  ", "  8  "}) EXPECT_EQ(help.find(absent), std::string::npos) << help;

    const std::string all = ExitCodeHelp();
    EXPECT_NE(all.find("  0  seal, reseal: sealed; open: opened (the letter was given); export: written; inspect: "
                       "whole, and due by this computer's clock\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("  6  seal, reseal: a file could not be written (the sealed file, or a new recovery key's), or "
                       "the system gave no random bytes for a strong seal; a file that stood there is unchanged; open: "
                       "the output file, or a file of the letter (--files), could not be written (the message names "
                       "the files saved before it); a file that stood there is unchanged; export: the output file "
                       "could not be written"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("  5  seal, reseal: the letter, a file of --attach (its name, a name twice, the size of all) or "
                       "the password cannot be sealed as given, or a strong letter would open more than 10 years "
                       "ahead"),
              std::string::npos)
        << all;
}

}  // namespace
}  // namespace vesperin::cli
