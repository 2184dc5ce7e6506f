// The commands: their options and help (CLI11), which command runs, and
// the one line a failure ends with. Each command's steps are in its own
// file (seal_command, open_command, inspect).
#include "cli/commands.h"

#include <chrono>

// CLI11 rather than cxxopts: it has subcommands with their own options and
// help, says itself when two options exclude each other, and gives clear
// messages for unknown options and missing values, all of which this
// program would otherwise write by hand. Header-only, so the Windows console
// build takes the same headers.
#include <CLI/CLI.hpp>

#include "cli/command_support.h"
#include "cli/exit_codes.h"
#include "cli/http.h"
#include "cli/inspect.h"
#include "cli/local_time.h"
#include "cli/open_command.h"
#include "cli/seal_command.h"
#include "cli/sha256.h"
#include "cli/system.h"
#include "cli/viewer_images.h"

namespace vesperin::cli {
namespace {

constexpr char kVersion[] = "1.1";

constexpr char kExitCodes[] =
    "Exit codes:\n"
    "  0  sealed, opened, exported; inspect: whole, and the opening moment has come by this computer's clock\n"
    "  1  open: not yet (the message names the moment); inspect: whole, but not yet due by this computer's clock\n"
    "  2  bad command line or option value (unknown option, bad date, offset, relay or chain info, ...)\n"
    "  3  inspect, open, export: not a sealed file, or a damaged one\n"
    "  4  an input file is missing, a folder or cannot be read\n"
    "  5  seal: the letter or the password cannot be sealed as given\n"
    "  6  the output file could not be written (nothing was changed)\n"
    "  7  open: no relay gave a good beacon, or the time server gave no time\n"
    "  8  open: wrong password\n"
    "  9  open, reseal: the recovery key (--identity) does not open this letter\n";

const char* const kCommands[] = {"seal", "open", "export", "inspect", "reseal"};


int64_t MonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- inspect ----

struct InspectOptions {
    std::string file;
    bool json = false;
};

int RunInspect(const InspectOptions& o, Failure* failure) {
    std::string bytes;
    if (!ReadNamedFile(o.file, &bytes, failure)) return failure->code;
    const InspectReport report = InspectFile(Bytes(bytes), ViewerImage(), StrongViewerImage());
    InspectContext context;
    context.path = o.file;
    context.nowUtcSeconds = NowUtcSeconds();
    context.exitCode = InspectExitCode(report, context.nowUtcSeconds);
    context.localKnown = report.opensKnown && LocalFromUtc(report.opensUtcSeconds, &context.opensLocal);
    WriteOut(o.json ? InspectJson(report, context) : InspectText(report, context));
    return context.exitCode;
}

std::string VersionText() {
    std::string text = std::string("vesperin ") + kVersion + " (viewer image " + std::to_string(kViewerImageSize) +
                       " bytes, SHA-256 " + Sha256Hex(kViewerImage, static_cast<size_t>(kViewerImageSize));
    if (kStrongViewerImageSize > 0) {
        text += "; strong viewer image " + std::to_string(kStrongViewerImageSize) + " bytes, SHA-256 " +
                Sha256Hex(kStrongViewerImage, static_cast<size_t>(kStrongViewerImageSize));
    }
    return text + ")";
}

// ---- the options ----

void AddPasswordOptions(CLI::App* command, PasswordSource* password, const char* askWhat) {
    CLI::Option* file = command->add_option("--password-file", password->file,
                                            "the password: the file's first line (blanks around it do not count)");
    CLI::Option* ask = command->add_flag("--ask-password", password->ask, askWhat);
    file->excludes(ask);
}

// The recovery key a strong letter is sealed with, which its sealer keeps.
void AddRecoveryOptions(CLI::App* command, std::string* recoveryKey, std::string* newRecoveryKey) {
    CLI::Option* given = command->add_option(
        "--recovery-key", *recoveryKey,
        "strong: also lock the letter to this age recipient (age1…, or a file holding one, as age-keygen writes "
        "it), the sealer's recovery key: whoever holds it opens the letter at any time, without drand");
    CLI::Option* made = command->add_option(
        "--new-recovery-key", *newRecoveryKey,
        "strong: make a new recovery key, write it to this file (never replacing one) and lock the letter to it too");
    given->excludes(made);
}

CLI::App* AddSealCommand(CLI::App& app, SealOptions* seal) {
    CLI::App* command = app.add_subcommand(
        "seal",
        "Writes a sealed file: the viewer followed by the letter, readable only from the opening moment on "
        "and only with the password, if one is set. Classic (the default): the moment by a time server's "
        "clock (GMT+8). --strong: locked to a round of drand's randomness beacon, which nobody can open "
        "before the round is published.");
    command->add_option("MESSAGE_FILE", seal->messageFile,
                        "the letter: UTF-8 (classic: its LF line breaks become CR LF, or GBK with --encoding gbk; "
                        "strong: sealed byte for byte); - reads standard input")
        ->required();
    command
        ->add_option("--opens", seal->opens,
                     "the opening moment, ISO 8601: 2027-05-01T09:00, 2027-05-01 09:00:30, 2027-05-01T09:00+02:00, "
                     "...Z; a date alone is midnight; without an offset it is local time here")
        ->required();
    AddPasswordOptions(command, &seal->password, "type the password twice at the terminal, unseen");
    command->add_option("-o,--output", seal->output,
                        std::string("the sealed file to write (default: ") + kDefaultSealedName + ")");
    command->add_option("--encoding", seal->encoding,
                        "classic: of the letter and password files: utf-8 (default) or gbk (taken as it is)")
        ->check(CLI::IsMember({"utf-8", "gbk"}));
    command->add_flag("--strong", seal->strong,
                      "a strong seal: the letter locked to the first drand round at or after the moment "
                      "(no network needed to seal)");
    command->add_option("--chain-info", seal->chainInfo,
                        "strong: the chain, as a drand relay's /info JSON (default: drand quicknet, built in)");
    command->add_option("--relay", seal->relays,
                        "strong: a relay the letter asks for its round, http:// or https:// (repeatable, up to 8, "
                        "asked in order; default: drand's public relays)");
    AddRecoveryOptions(command, &seal->recoveryKey, &seal->newRecoveryKey);
    command->footer(std::string("\nWithout a password option the letter opens for anyone from the opening moment.\n"
                                "Nothing is written when anything fails.\n\n") + kExitCodes);
    return command;
}

CLI::App* AddOpenCommand(CLI::App& app, OpenOptions* open) {
    CLI::App* command = app.add_subcommand(
        "open",
        "Opens a sealed file once its moment has come and gives the letter (UTF-8): a strong sealed file by its "
        "drand round (asked of the relays), a bare tlock age file (binary or armored) likewise, a classic sealed "
        "file by its time server's clock (GMT+8). Nothing of the letter is shown before it opens.");
    command->add_option("FILE", open->file, "the sealed file, or a tlock age file")->required();
    command->add_option("--relay", open->relays,
                        "a relay to ask first, http:// or https:// (repeatable); then those the file names. An age "
                        "file names none: give at least one");
    command->add_option("--chain-info", open->chainInfo,
                        "the chain, as a drand relay's /info JSON: for an age file of a chain other than drand "
                        "quicknet; a strong sealed file holds its own");
    AddPasswordOptions(command, &open->password, "type the password at the terminal, unseen, once the letter is due");
    command->add_option("-o,--output", open->output, "write the letter to this file instead of standard output");
    command->add_option("--time-server", open->timeServer,
                        "classic: the web server whose Date header gives the time (default: http://example.com, "
                        "as the viewer asks)");
    command->add_option("--identity", open->identity,
                        "strong or age: open with the recovery key in this file (an age identity file) at any time, "
                        "asking no relay; then the password as always");
    command->footer(std::string("\nThe whole wait is bounded: at most 15 s for the relays, 12 s for a time server.\n\n") +
                    kExitCodes);
    return command;
}

CLI::App* AddResealCommand(CLI::App& app, ResealOptions* reseal) {
    CLI::App* command = app.add_subcommand(
        "reseal",
        "Opens a strong sealed file (or an age file) with its recovery key and seals the same letter again to a new "
        "moment, chain or relays: to move it to a later day, or to rescue it if drand stops. A password layer is "
        "carried over as it is: no password is needed.");
    command->add_option("FILE", reseal->file, "the strong sealed file, or an age file")->required();
    command->add_option("--identity", reseal->identity, "the recovery key's file (an age identity file)")->required();
    command
        ->add_option("--opens", reseal->opens, "the new opening moment, ISO 8601, as for seal")
        ->required();
    command->add_option("--chain-info", reseal->chainInfo,
                        "the chain to seal to, as a drand relay's /info JSON (default: the letter's own)");
    command->add_option("--relay", reseal->relays,
                        "a relay the new letter asks (repeatable, up to 8; default: the letter's own relays)");
    AddRecoveryOptions(command, &reseal->recoveryKey, &reseal->newRecoveryKey);
    command->add_option("-o,--output", reseal->output,
                        std::string("the sealed file to write, never FILE itself (default: ") + kDefaultSealedName + ")");
    command->footer(std::string("\nBy default the new letter keeps the recovery key that opened it.\n"
                                "Nothing is written when anything fails.\n\n") + kExitCodes);
    return command;
}

CLI::App* AddExportCommand(CLI::App& app, ExportOptions* exported) {
    CLI::App* command = app.add_subcommand(
        "export",
        "Writes a strong sealed file's age file, byte for byte: drand's own tools open it once its round is out "
        "(then age -d with the password, when one is set).");
    command->add_option("FILE", exported->file, "the strong sealed file")->required();
    command->add_option("-o,--output", exported->output, "the age file to write")->required();
    command->footer(std::string("\n") + kExitCodes);
    return command;
}

CLI::App* AddInspectCommand(CLI::App& app, InspectOptions* inspect) {
    CLI::App* command = app.add_subcommand(
        "inspect",
        "Tells when a sealed file opens, whether it needs a password and whether it is whole; never shows the "
        "letter or the password.");
    command->add_option("SEALED_FILE", inspect->file, "the sealed file")->required();
    command->add_flag("--json", inspect->json, "one JSON object for scripts (keys in docs/command-line.md)");
    command->footer(std::string("\n") + kExitCodes);
    return command;
}

bool IsCommand(const std::string& word) {
    for (const char* command : kCommands) {
        if (word == command) return true;
    }
    return false;
}

// A command line CLI11 would answer only with "a command is required": no
// command, an unknown one or an unknown option before it. True (with the
// exit code in *code) when it was answered here.
bool AnswerWithoutParsing(const std::vector<std::string>& args, CLI::App& app, int* code) {
    *code = kExitUsage;
    if (args.size() <= 1) {
        WriteError(app.help());
        return true;
    }
    const std::string& first = args[1];
    if (!IsCommand(first) && !first.empty() && first[0] != '-') {
        WriteError("vesperin: unknown command \"" + first +
                   "\"; the commands are seal, open, export, inspect and reseal (see 'vesperin --help')\n");
        return true;
    }
    if (first.size() > 1 && first[0] == '-' && first != "-h" && first != "--help" && first != "--version") {
        WriteError("vesperin: unknown option \"" + first + "\" (see 'vesperin --help')\n");
        return true;
    }
    return false;
}

// The command CLI11 parsed (after Parse), or null.
const CLI::App* ParsedCommand(const CLI::App& app) {
    for (const char* name : kCommands) {
        const CLI::App* command = app.get_subcommand(name);
        if (command->parsed()) return command;
    }
    return nullptr;
}

// Parses the command line into the options. False (with the exit code in
// *code) when it asked for help or the version, which are shown, or is
// bad, which is said in one line.
bool Parse(CLI::App& app, std::vector<std::string> args, int* code) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
        return true;
    } catch (const CLI::CallForHelp&) {
        // Named with the program, so the usage line reads "vesperin seal ...".
        const CLI::App* asked = ParsedCommand(app);
        WriteOut(asked != nullptr ? asked->help("vesperin") : app.help());
        *code = kExitOk;
    } catch (const CLI::CallForVersion&) {
        WriteOut(VersionText() + "\n");
        *code = kExitOk;
    } catch (const CLI::ParseError& e) {
        const CLI::App* asked = ParsedCommand(app);
        const std::string command = asked != nullptr ? " " + asked->get_name() : std::string();
        std::string message = e.what();
        if (dynamic_cast<const CLI::ExcludesError*>(&e) != nullptr) {
            message = message.find("recovery-key") != std::string::npos
                          ? "give either --recovery-key or --new-recovery-key, not both"
                          : "give either --password-file or --ask-password, not both";
        } else if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
            message = "unknown option or extra argument: " + message.substr(message.find(':') + 2);
        }
        WriteError("vesperin" + command + ": " + message + " (see 'vesperin" + command + " --help')\n");
        *code = kExitUsage;
    }
    return false;
}

}  // namespace

int RunVesperin(const std::vector<std::string>& arguments) {
    CLI::App app("Seals a letter until a chosen moment, opens it once the moment has come, and inspects sealed files.",
                 "vesperin");
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", VersionText());
    app.footer(std::string("\nRun 'vesperin COMMAND --help' for a command's options.\n\n") + kExitCodes);
    SealOptions seal;
    OpenOptions open;
    ExportOptions exported;
    InspectOptions inspect;
    ResealOptions reseal;
    AddSealCommand(app, &seal);
    AddOpenCommand(app, &open);
    AddExportCommand(app, &exported);
    AddInspectCommand(app, &inspect);
    AddResealCommand(app, &reseal);
    app.require_subcommand(1);

    int code = kExitOk;
    if (AnswerWithoutParsing(arguments, app, &code) || !Parse(app, arguments, &code)) return code;
    const std::string name = ParsedCommand(app)->get_name();
    Failure failure;
    if (name == "seal") {
        code = RunSeal(seal, &failure);
    } else if (name == "open") {
        code = RunOpen(open, OpenWorld{WebGet, MonotonicMs}, &failure);
    } else if (name == "export") {
        code = RunExport(exported, &failure);
    } else if (name == "reseal") {
        code = RunReseal(reseal, &failure);
    } else {
        code = RunInspect(inspect, &failure);
    }
    if (!failure.message.empty()) WriteError("vesperin " + name + ": " + failure.message + "\n");
    return code;
}

}  // namespace vesperin::cli
