// The commands: their options and help (CLI11), which command runs, and
// the one line a failure ends with. The commands and exit codes are the
// table's (cli/command_table.h); each command's steps are in its own file
// (seal_command, open_command, inspect).
#include "cli/commands.h"

#include <chrono>

// CLI11 rather than cxxopts: it has subcommands with their own options and
// help, says itself when two options exclude each other, and gives clear
// messages for unknown options and missing values, all of which this
// program would otherwise write by hand. Header-only, so the Windows console
// build takes the same headers.
#include <CLI/CLI.hpp>

#include "cli/command_support.h"
#include "cli/command_table.h"
#include "cli/http.h"
#include "cli/inspect.h"
#include "cli/local_time.h"
#include "cli/open_command.h"
#include "cli/seal_command.h"
#include "cli/sha256.h"
#include "cli/system.h"
#include "cli/time_server.h"
#include "cli/viewer_images.h"
#include "letters/horizon.h"
#include "letters/recovery.h"
#include "strong/relays.h"
#include "strong/strong_seal.h"

namespace vesperin::cli {
namespace {

constexpr char kVersion[] = "1.1";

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

std::string Number(int64_t n) { return std::to_string(n); }

// A file or key option, which an empty value ("--password-file $UNSET")
// would otherwise leave as if it were not given: no password, no key.
CLI::Option* AddNamed(CLI::App* command, const std::string& name, std::string* value, const std::string& help) {
    return command->add_option(name, *value, help)->check([](const std::string& given) {
        return given.empty() ? std::string("an empty value names nothing") : std::string();
    });
}

void AddPasswordOptions(CLI::App* command, PasswordSource* password, const char* askWhat) {
    CLI::Option* file = AddNamed(command, "--password-file", &password->file,
                                 "the password: the file's first line (blanks around it do not count)");
    CLI::Option* ask = command->add_flag("--ask-password", password->ask, askWhat);
    file->excludes(ask);
}

std::string RelayHelp(const char* otherwise) {
    return "a relay the letter asks for its round, http:// or https:// (repeatable, up to " + Number(kMaxRelays) +
           ", asked in order; default: " + otherwise + ")";
}

// The recovery key a strong letter is sealed with, which its sealer keeps.
void AddRecoveryOptions(CLI::App* command, std::string* recoveryKey, std::string* newRecoveryKey,
                        const char* otherwise) {
    CLI::Option* given = AddNamed(
        command, "--recovery-key", recoveryKey,
        "strong: also lock the letter to this age recipient (age1…, or a key file as age-keygen writes it), the "
        "sealer's recovery key: whoever holds it opens the letter at any time, without drand");
    CLI::Option* made = AddNamed(
        command, "--new-recovery-key", newRecoveryKey,
        std::string("strong: make a new recovery key, write it to this file (never replacing one) and lock the "
                    "letter to it too (without either option: ") +
            otherwise + ")");
    given->excludes(made);
}

std::string AddSealOptions(CLI::App* command, SealOptions* seal) {
    command
        ->add_option("MESSAGE_FILE", seal->messageFile,
                     "the letter: UTF-8 (classic: its LF line breaks become CR LF, or GBK with --encoding gbk; "
                     "strong: sealed byte for byte, at most " +
                         Number(kStrongLetterMaxBytes >> 20) + " MiB); - reads standard input")
        ->required();
    AddNamed(command, "--opens", &seal->opens,
             "the opening moment, ISO 8601: 2027-05-01T09:00, 2027-05-01 09:00:30, 2027-05-01T09:00+02:00, "
             "...Z; a date alone is midnight; without an offset it is local time here")
        ->required();
    AddPasswordOptions(command, &seal->password, "type the password twice at the terminal, unseen");
    AddNamed(command, "-o,--output", &seal->output,
             std::string("the sealed file to write (default: ") + kDefaultSealedName + ")");
    command
        ->add_option("--encoding", seal->encoding,
                     "classic: of the letter and password files: utf-8 (default) or gbk (taken as it is)")
        ->check(CLI::IsMember({"utf-8", "gbk"}));
    command->add_flag("--strong", seal->strong,
                      "a strong seal: the letter locked to the first drand round at or after the moment "
                      "(no network needed to seal)");
    AddNamed(command, "--chain-info", &seal->chainInfo,
             "strong: the chain, as a drand relay's /info JSON (default: drand quicknet, built in)");
    command->add_option("--relay", seal->relays, "strong: " + RelayHelp("drand's public relays"));
    command->add_option("--attach", seal->attach,
                        "strong: a file to seal beside the letter, under its own name (repeatable, kept in this "
                        "order; up to " + Number(kLetterMaxFiles) + " files, " +
                            Number(kLetterWithFilesMaxBytes >> 20) +
                            " MiB with the letter; names Windows takes as a file's, none twice in any case)");
    AddRecoveryOptions(command, &seal->recoveryKey, &seal->newRecoveryKey,
                       RecoveryKeyByDefault(SealingFront::kCommandLine) ? "a new key, its file beside the sealed file"
                                                                        : "none: only drand's round opens the letter");
    return "Without a password option the letter opens for anyone from the opening moment.\n"
           "A strong letter more than " +
           Number(kStrongWarnYears) + " years ahead is sealed with a note; more than " + Number(kStrongLimitYears) +
           " years ahead only with a recovery key.\n"
           "Nothing is written when anything fails.\n";
}

std::string AddOpenOptions(CLI::App* command, OpenOptions* open) {
    command->add_option("FILE", open->file, "the sealed file, or a tlock age file")->required();
    command->add_option("--relay", open->relays,
                        "a relay to ask first, http:// or https:// (repeatable); then those the file names. An age "
                        "file names none: give at least one");
    AddNamed(command, "--chain-info", &open->chainInfo,
             "the chain, as a drand relay's /info JSON: for an age file of a chain other than drand "
             "quicknet; a strong sealed file holds its own");
    AddPasswordOptions(command, &open->password, "type the password at the terminal, unseen, once the letter is due");
    AddNamed(command, "-o,--output", &open->output,
             "write the letter to this file instead of standard output (never FILE itself)");
    AddNamed(command, "--files", &open->filesDir,
             "a letter with files: save them into this folder, which is made, or must be empty; nothing in it is "
             "ever replaced (without it, the words alone, and a note of how many files the letter holds)");
    AddNamed(command, "--time-server", &open->timeServer,
             std::string("classic: the web server whose Date header gives the time (default: ") + kDefaultTimeServer +
                 ", as the viewer asks)");
    AddNamed(command, "--identity", &open->identity,
             "strong or age: open with the recovery key in this file (an age identity file) at any time, "
             "asking no relay; then the password as always");
    return "The whole wait is bounded: at most " + Number(kRelaysWaitMs / 1000) + " s for the relays, " +
           Number(kTimeServerWaitMs / 1000) + " s for a time server.\n";
}

std::string AddResealOptions(CLI::App* command, ResealOptions* reseal) {
    command->add_option("FILE", reseal->file, "the strong sealed file, or an age file")->required();
    AddNamed(command, "--identity", &reseal->identity, "the recovery key's file (an age identity file)")->required();
    AddNamed(command, "--opens", &reseal->opens, "the new opening moment, ISO 8601, as for seal")->required();
    AddNamed(command, "--chain-info", &reseal->chainInfo,
             "the chain to seal to, as a drand relay's /info JSON (default: the letter's own)");
    command->add_option("--relay", reseal->relays, RelayHelp("the letter's own relays"));
    AddRecoveryOptions(command, &reseal->recoveryKey, &reseal->newRecoveryKey, "the key that opened it");
    AddNamed(command, "-o,--output", &reseal->output,
             std::string("the sealed file to write, never FILE itself (default: ") + kDefaultSealedName + ")");
    return "Nothing is written when anything fails.\n";
}

std::string AddExportOptions(CLI::App* command, ExportOptions* exported) {
    command->add_option("FILE", exported->file, "the strong sealed file")->required();
    AddNamed(command, "-o,--output", &exported->output, "the age file to write (never FILE itself)")->required();
    return std::string();
}

std::string AddInspectOptions(CLI::App* command, InspectOptions* inspect) {
    command->add_option("SEALED_FILE", inspect->file, "the sealed file")->required();
    command->add_flag("--json", inspect->json, "one JSON object for scripts (keys in docs/command-line.md)");
    return std::string();
}

// The options of every command; one of them runs.
struct Options {
    SealOptions seal;
    OpenOptions open;
    ResealOptions reseal;
    ExportOptions exported;
    InspectOptions inspect;
};

// Adds a command's options; what its help says after them.
std::string AddOptions(Command command, CLI::App* app, Options* o) {
    switch (command) {
        case Command::kSeal: return AddSealOptions(app, &o->seal);
        case Command::kOpen: return AddOpenOptions(app, &o->open);
        case Command::kReseal: return AddResealOptions(app, &o->reseal);
        case Command::kExport: return AddExportOptions(app, &o->exported);
        case Command::kInspect: return AddInspectOptions(app, &o->inspect);
    }
    return std::string();
}

int Run(Command command, const Options& o, Failure* failure) {
    switch (command) {
        case Command::kSeal: return RunSeal(o.seal, failure);
        case Command::kOpen: return RunOpen(o.open, OpenWorld{WebGet, MonotonicMs}, failure);
        case Command::kReseal: return RunReseal(o.reseal, failure);
        case Command::kExport: return RunExport(o.exported, failure);
        case Command::kInspect: return RunInspect(o.inspect, failure);
    }
    return kExitUsage;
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
    if (FindCommand(first) == nullptr && !first.empty() && first[0] != '-') {
        WriteError("vesperin: unknown command \"" + first + "\"; the commands are " + CommandNames() +
                   " (see 'vesperin --help')\n");
        return true;
    }
    if (first.size() > 1 && first[0] == '-' && first != "-h" && first != "--help" && first != "--version") {
        WriteError("vesperin: unknown option \"" + first + "\" (see 'vesperin --help')\n");
        return true;
    }
    return false;
}

// The command CLI11 parsed (after Parse), or null.
const CommandRow* ParsedCommand(const CLI::App& app) {
    for (const CommandRow& row : Commands()) {
        if (app.get_subcommand(row.name)->parsed()) return &row;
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
        const CommandRow* asked = ParsedCommand(app);
        WriteOut(asked != nullptr ? app.get_subcommand(asked->name)->help("vesperin") : app.help());
        *code = kExitOk;
    } catch (const CLI::CallForVersion&) {
        WriteOut(VersionText() + "\n");
        *code = kExitOk;
    } catch (const CLI::ParseError& e) {
        const CommandRow* asked = ParsedCommand(app);
        const std::string command = asked != nullptr ? std::string(" ") + asked->name : std::string();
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
    app.footer("\nRun 'vesperin COMMAND --help' for a command's options.\n\n" + ExitCodeHelp());
    Options options;
    for (const CommandRow& row : Commands()) {
        CLI::App* command = app.add_subcommand(row.name, row.summary);
        const std::string note = AddOptions(row.command, command, &options);
        command->footer("\n" + note + (note.empty() ? "" : "\n") + ExitCodeHelp(&row.command));
    }
    app.require_subcommand(1);

    int code = kExitOk;
    if (AnswerWithoutParsing(arguments, app, &code) || !Parse(app, arguments, &code)) return code;
    const CommandRow* row = ParsedCommand(app);
    Failure failure;
    code = Run(row->command, options, &failure);
    if (failure.message.empty()) return code;
    // A failure ends with its own code, whatever a command's steps returned:
    // a refusal that exits 0 would let a script delete what it still needs.
    WriteError(std::string("vesperin ") + row->name + ": " + failure.message + "\n");
    return failure.code != kExitOk ? failure.code : kExitUsage;
}

}  // namespace vesperin::cli
