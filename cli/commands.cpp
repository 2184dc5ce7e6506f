// The two commands: their options and help (CLI11), the steps of each, and
// the one line a failure ends with.
#include "cli/commands.h"

// CLI11 rather than cxxopts: it has subcommands with their own options and
// help, says itself when two options exclude each other, and gives clear
// messages for unknown options and missing values, all of which this
// program would otherwise write by hand. Header-only, so the Windows console
// build takes the same headers.
#include <CLI/CLI.hpp>

#include "cli/exit_codes.h"
#include "cli/gbk_text.h"
#include "cli/inspect.h"
#include "cli/iso8601.h"
#include "cli/local_time.h"
#include "cli/sha256.h"
#include "cli/system.h"
#include "generated/viewer_image.h"
#include "runtime/datetime.h"
#include "seal/sealfile.h"
#include "seal/sealing.h"

namespace vesperin::cli {
namespace {

constexpr char kVersion[] = "1.1";
constexpr char kDefaultOutput[] = "已经生成加密文件_请改名.exe";

constexpr char kExitCodes[] =
    "Exit codes:\n"
    "  0  sealed; inspect: whole, and the opening moment has come by this computer's clock\n"
    "  1  inspect: whole, but not yet due by this computer's clock\n"
    "  2  bad command line or option value (unknown option, bad date or offset, ...)\n"
    "  3  inspect: not a sealed file, or a damaged one\n"
    "  4  an input file is missing, a folder or cannot be read\n"
    "  5  seal: the letter or the password cannot be sealed as given\n"
    "  6  seal: the sealed file could not be written (nothing was changed)\n";

BytesRef ViewerImage() { return BytesRef(kViewerImage, kViewerImageSize); }

BytesRef Bytes(const std::string& s) {
    return BytesRef(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
}

// A failure of a command: its exit code and one line for the user.
struct Failure {
    int code;
    std::string message;
};

std::string Describe(const LocalTime& local) {
    return IsoText(local.fields, local.offsetSeconds) + "  " + (local.zone.empty() ? "local time" : "local time, " + local.zone);
}

std::string InputName(const std::string& path) { return path == "-" ? std::string("standard input") : path; }

// ---- seal ----

struct SealOptions {
    std::string messageFile;
    std::string opens;
    std::string passwordFile;
    bool askPassword = false;
    std::string output = kDefaultOutput;
    std::string encoding = "utf-8";
};

// The UTC instant the user means by --opens.
bool OpeningInstant(const std::string& when, int64_t* utc, Failure* failure) {
    IsoMoment moment;
    std::string error;
    if (!ParseIsoMoment(when, &moment, &error)) {
        *failure = {kExitUsage, error};
        return false;
    }
    if (moment.hasOffset) {
        *utc = SecondsFromFields(moment.fields) - moment.offsetSeconds;
        return true;
    }
    if (!UtcFromLocal(moment.fields, utc, &error)) {
        *failure = {kExitUsage, error};
        return false;
    }
    return true;
}

bool ReadInput(const std::string& path, std::string* bytes, Failure* failure) {
    std::string error;
    const bool ok = path == "-" ? ReadStandardInput(bytes, &error) : ReadWholeFile(path, bytes, &error);
    if (!ok) *failure = {kExitUnreadable, "cannot read " + error};
    return ok;
}

bool ReadPassword(const SealOptions& o, TextEncoding encoding, std::string* password, Failure* failure) {
    std::string typed;
    if (!o.passwordFile.empty()) {
        if (!ReadInput(o.passwordFile, &typed, failure)) return false;
        typed = typed.substr(0, typed.find('\n'));
        while (!typed.empty() && typed.back() == '\r') typed.pop_back();
    } else if (o.askPassword) {
        std::string again;
        const PromptResult first = ReadHiddenLine("Password: ", &typed);
        if (first == PromptResult::kNoTerminal) {
            *failure = {kExitUsage, "--ask-password needs a terminal; use --password-file instead"};
            return false;
        }
        if (first != PromptResult::kOk || ReadHiddenLine("Password again: ", &again) != PromptResult::kOk) {
            *failure = {kExitUsage, "the password could not be read from the terminal"};
            return false;
        }
        if (typed != again) {
            *failure = {kExitRefused, "the two passwords typed differ; nothing was written"};
            return false;
        }
    }
    ConvertOptions options;
    options.crlfLines = false;
    TextProblem problem;
    const std::string source = o.askPassword ? std::string("the typed password") : "the password in " + o.passwordFile;
    if (!ToGbk(typed, o.askPassword ? TextEncoding::kUtf8 : encoding, options, password, &problem)) {
        *failure = {kExitRefused, source + ", " + DescribeProblem(problem, false) + "; nothing was written"};
        return false;
    }
    return true;
}

std::string RefusalText(SealRefusal refusal) {
    switch (refusal) {
        case SealRefusal::kPasswordHasSeparator:
            return "the password contains \"----\", which separates the fields of a sealed file; choose another";
        case SealRefusal::kPasswordEndsWithDash:
            return "the password ends in \"-\", which would run into the field separator; choose another";
        case SealRefusal::kPasswordIsNoPasswordMark:
            return "the password is the mark a sealed file uses for \"no password\"; choose another, "
                   "or leave the password out";
        case SealRefusal::kStampUnreadable:
            return "the opening moment gives a stamp the viewer would not read back as the same moment";
        case SealRefusal::kNone:
            break;
    }
    return "refused";
}

// The letter and the password as the seal will hold them: GBK bytes.
bool ReadLetterAndPassword(const SealOptions& o, std::string* letter, std::string* password, Failure* failure) {
    const TextEncoding encoding = o.encoding == "gbk" ? TextEncoding::kGbk : TextEncoding::kUtf8;
    std::string input;
    if (!ReadInput(o.messageFile, &input, failure)) return false;
    TextProblem problem;
    if (!ToGbk(input, encoding, ConvertOptions(), letter, &problem)) {
        *failure = {kExitRefused, InputName(o.messageFile) + ", " + DescribeProblem(problem, true) + "; nothing was written"};
        return false;
    }
    return ReadPassword(o, encoding, password, failure);
}

// The sealed file's bytes, checked as the viewer will read them.
bool SealedBytes(const std::string& letter, const std::string& password, int64_t utc, std::string* bytes,
                 Text* stamp, Failure* failure) {
    // The stamp names the moment on the viewer's clock (GMT+8).
    const DateTime viewerClock = ViewerClockFromUtc(DateTimeFromSeconds(utc));
    *stamp = UnlockStampFor(viewerClock);
    const SealRefusal refusal = CheckSeal(password.c_str(), *stamp, viewerClock);
    if (refusal != SealRefusal::kNone) {
        *failure = {kExitRefused, RefusalText(refusal) + "; nothing was written"};
        return false;
    }
    const Text header = BuildSealHeader(password.c_str(), *stamp);
    const ByteSet file = BuildSealedFile(ViewerImage(), header, letter.c_str());
    if (!VerifySealedFile(file, ViewerImage(), password.c_str(), *stamp, letter.c_str())) {
        *failure = {kExitWriteFailed, "the sealed file did not read back as sealed; nothing was written"};
        return false;
    }
    bytes->assign(reinterpret_cast<const char*>(file.Data()), static_cast<size_t>(file.Length()));
    return true;
}

void ReportSeal(const SealOptions& o, const std::string& letter, bool passwordSet, int64_t utc, TextRef stamp,
                size_t fileSize) {
    std::string out = "Sealed " + InputName(o.messageFile) + " into " + o.output + " (" + std::to_string(fileSize) +
                      " bytes)\n";
    out += "  letter:    " + std::to_string(letter.size()) + " bytes, " +
           std::to_string(GbkCharacterCount(letter)) + " characters\n";
    out += std::string("  password:  ") + (passwordSet ? "set" : "none") + "\n";
    out += "  opens:     " + GbkToUtf8(stamp.s) + "  (the stamp, as the too-early message shows it)\n";
    out += "             " + IsoTextOfSecond(utc, kViewerClockOffsetSeconds) +
           "  on the viewer's clock (GMT+8, from a time server)\n";
    LocalTime local;
    if (LocalFromUtc(utc, &local)) out += "             " + Describe(local) + "\n";
    WriteOut(out);
    if (utc <= NowUtcSeconds()) {
        WriteError("vesperin seal: warning: the opening moment has passed: the sealed file opens at once" +
                   std::string(passwordSet ? " (after the password)" : "") + "\n");
    }
}

int RunSeal(const SealOptions& o, Failure* failure) {
    int64_t utc = 0;
    if (!OpeningInstant(o.opens, &utc, failure)) return failure->code;
    std::string error;
    if (!CheckOutputPath(o.output, &error)) {
        *failure = {kExitWriteFailed, error};
        return failure->code;
    }
    std::string letter, password, bytes;
    Text stamp;
    if (!ReadLetterAndPassword(o, &letter, &password, failure) ||
        !SealedBytes(letter, password, utc, &bytes, &stamp, failure)) {
        return failure->code;
    }
    if (!WriteFileSafely(o.output, bytes, &error)) {
        *failure = {kExitWriteFailed, error};
        return failure->code;
    }
    ReportSeal(o, letter, !TrimBoth(password.c_str()).IsEmpty(), utc, stamp, bytes.size());
    return kExitOk;
}

// ---- inspect ----

struct InspectOptions {
    std::string file;
    bool json = false;
};

int RunInspect(const InspectOptions& o, Failure* failure) {
    std::string bytes;
    std::string error;
    if (!ReadWholeFile(o.file, &bytes, &error)) {
        *failure = {kExitUnreadable, "cannot read " + error};
        return failure->code;
    }
    const InspectReport report = InspectFile(Bytes(bytes), ViewerImage());
    InspectContext context;
    context.path = o.file;
    context.nowUtcSeconds = NowUtcSeconds();
    context.exitCode = InspectExitCode(report, context.nowUtcSeconds);
    context.localKnown = report.opensKnown && LocalFromUtc(report.opensUtcSeconds, &context.opensLocal);
    WriteOut(o.json ? InspectJson(report, context) : InspectText(report, context));
    return context.exitCode;
}

std::string VersionText() {
    return std::string("vesperin ") + kVersion + " (viewer image " + std::to_string(kViewerImageSize) +
           " bytes, SHA-256 " + Sha256Hex(kViewerImage, static_cast<size_t>(kViewerImageSize)) + ")";
}

CLI::App* AddSealCommand(CLI::App& app, SealOptions* seal) {
    CLI::App* command = app.add_subcommand(
        "seal",
        "Writes a sealed file: the viewer followed by the letter, readable only from the opening moment on "
        "(by a time server's clock, GMT+8) and only with the password, if one is set.");
    command->add_option("MESSAGE_FILE", seal->messageFile,
                        "the letter: UTF-8 (its LF line breaks become CR LF), or GBK with --encoding gbk; - reads "
                        "standard input")
        ->required();
    command
        ->add_option("--opens", seal->opens,
                     "the opening moment, ISO 8601: 2027-05-01T09:00, 2027-05-01 09:00:30, 2027-05-01T09:00+02:00, "
                     "...Z; a date alone is midnight; without an offset it is local time here")
        ->required();
    CLI::Option* passwordFile = command->add_option(
        "--password-file", seal->passwordFile, "the password: the file's first line (blanks around it do not count)");
    CLI::Option* askPassword =
        command->add_flag("--ask-password", seal->askPassword, "type the password twice at the terminal, unseen");
    passwordFile->excludes(askPassword);
    command->add_option("-o,--output", seal->output,
                        std::string("the sealed file to write (default: ") + kDefaultOutput + ")");
    command->add_option("--encoding", seal->encoding,
                        "of the letter and password files: utf-8 (default) or gbk (taken as it is)")
        ->check(CLI::IsMember({"utf-8", "gbk"}));
    command->footer(std::string("\nWithout a password option the letter opens for anyone from the opening moment.\n"
                                "Nothing is written when anything fails.\n\n") + kExitCodes);
    return command;
}

CLI::App* AddInspectCommand(CLI::App& app, InspectOptions* inspect) {
    CLI::App* command = app.add_subcommand(
        "inspect",
        "Tells when a sealed file opens, whether it needs a password and whether it is whole; never shows the "
        "letter or the password.");
    command->add_option("SEALED_FILE", inspect->file, "the sealed file")->required();
    command->add_flag("--json", inspect->json, "one JSON object for scripts (keys in the README)");
    command->footer(std::string("\n") + kExitCodes);
    return command;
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
    if (first != "seal" && first != "inspect" && !first.empty() && first[0] != '-') {
        WriteError("vesperin: unknown command \"" + first + "\"; the commands are seal and inspect (see 'vesperin --help')\n");
        return true;
    }
    if (first.size() > 1 && first[0] == '-' && first != "-h" && first != "--help" && first != "--version") {
        WriteError("vesperin: unknown option \"" + first + "\" (see 'vesperin --help')\n");
        return true;
    }
    return false;
}

// Parses the command line into the options. False (with the exit code in
// *code) when it asked for help or the version, which are shown, or is
// bad, which is said in one line.
bool Parse(CLI::App& app, std::vector<std::string> args, const CLI::App* seal, const CLI::App* inspect, int* code) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
        return true;
    } catch (const CLI::CallForHelp&) {
        // Named with the program, so the usage line reads "vesperin seal ...".
        const CLI::App* asked = seal->parsed() ? seal : (inspect->parsed() ? inspect : nullptr);
        WriteOut(asked != nullptr ? asked->help("vesperin") : app.help());
        *code = kExitOk;
    } catch (const CLI::CallForVersion&) {
        WriteOut(VersionText() + "\n");
        *code = kExitOk;
    } catch (const CLI::ParseError& e) {
        const std::string command = seal->parsed() ? " seal" : (inspect->parsed() ? " inspect" : std::string());
        std::string message = e.what();
        if (dynamic_cast<const CLI::ExcludesError*>(&e) != nullptr) {
            message = "give either --password-file or --ask-password, not both";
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
    CLI::App app("Seals a letter until a chosen moment, and inspects sealed files.", "vesperin");
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", VersionText());
    app.footer(std::string("\nRun 'vesperin COMMAND --help' for a command's options.\n\n") + kExitCodes);
    SealOptions seal;
    InspectOptions inspect;
    const CLI::App* sealCommand = AddSealCommand(app, &seal);
    const CLI::App* inspectCommand = AddInspectCommand(app, &inspect);
    app.require_subcommand(1);

    int code = kExitOk;
    if (AnswerWithoutParsing(arguments, app, &code) || !Parse(app, arguments, sealCommand, inspectCommand, &code)) {
        return code;
    }
    Failure failure{kExitOk, ""};
    code = sealCommand->parsed() ? RunSeal(seal, &failure) : RunInspect(inspect, &failure);
    if (!failure.message.empty()) {
        WriteError(std::string("vesperin ") + (sealCommand->parsed() ? "seal" : "inspect") + ": " + failure.message + "\n");
    }
    return code;
}

}  // namespace vesperin::cli
