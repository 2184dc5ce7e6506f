#include "cli/commands.h"

// CLI11 rather than cxxopts: it has subcommands with their own options and
// help, says itself when two options exclude each other, and gives clear
// messages for unknown options and missing values, all of which this
// program would otherwise write by hand. Header-only, so the Windows console
// build takes the same headers.
#include <CLI/CLI.hpp>


#include "cli/civil.h"
#include "cli/exit_codes.h"
#include "cli/gbk_text.h"
#include "cli/inspect.h"
#include "cli/inspect_output.h"
#include "cli/iso8601.h"
#include "cli/local_time.h"
#include "cli/sha256.h"
#include "cli/system.h"
#include "cli/viewer_image.h"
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
        *utc = SecondsFromCivil(moment.fields) - moment.offsetSeconds;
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

int RunSeal(const SealOptions& o, Failure* failure) {
    const TextEncoding encoding = o.encoding == "gbk" ? TextEncoding::kGbk : TextEncoding::kUtf8;
    int64_t utc = 0;
    if (!OpeningInstant(o.opens, &utc, failure)) return failure->code;
    std::string error;
    if (!CheckOutputPath(o.output, &error)) {
        *failure = {kExitWriteFailed, error};
        return failure->code;
    }

    std::string input;
    if (!ReadInput(o.messageFile, &input, failure)) return failure->code;
    std::string letter;
    TextProblem problem;
    if (!ToGbk(input, encoding, ConvertOptions(), &letter, &problem)) {
        const std::string name = o.messageFile == "-" ? std::string("standard input") : o.messageFile;
        *failure = {kExitRefused, name + ", " + DescribeProblem(problem, true) + "; nothing was written"};
        return failure->code;
    }
    std::string password;
    if (!ReadPassword(o, encoding, &password, failure)) return failure->code;

    // The stamp names the moment on the viewer's clock (GMT+8).
    const CivilTime u = CivilFromSeconds(utc);
    const DateTime viewerClock = ViewerClockFromUtc(ComposeDateTime(u.year, u.month, u.day, u.hour, u.minute, u.second));
    const Text stamp = UnlockStampFor(viewerClock);
    const SealRefusal refusal = CheckSeal(password.c_str(), stamp, viewerClock);
    if (refusal != SealRefusal::kNone) {
        *failure = {kExitRefused, RefusalText(refusal) + "; nothing was written"};
        return failure->code;
    }

    const Text header = BuildSealHeader(password.c_str(), stamp);
    const ByteSet file = BuildSealedFile(ViewerImage(), header, letter.c_str());
    if (!VerifySealedFile(file, ViewerImage(), password.c_str(), stamp, letter.c_str())) {
        *failure = {kExitWriteFailed, "the sealed file did not read back as sealed; nothing was written"};
        return failure->code;
    }
    const std::string bytes(reinterpret_cast<const char*>(file.Data()), static_cast<size_t>(file.Length()));
    if (!WriteFileSafely(o.output, bytes, &error)) {
        *failure = {kExitWriteFailed, error};
        return failure->code;
    }

    const bool passwordSet = !TrimBoth(password.c_str()).IsEmpty();
    std::string out = "Sealed " + (o.messageFile == "-" ? std::string("standard input") : o.messageFile) + " into " +
                      o.output + " (" + std::to_string(bytes.size()) + " bytes)\n";
    out += "  letter:    " + std::to_string(letter.size()) + " bytes, " +
           std::to_string(GbkCharacterCount(letter)) + " characters\n";
    out += std::string("  password:  ") + (passwordSet ? "set" : "none") + "\n";
    out += "  opens:     " + GbkToUtf8(stamp.c_str()) + "  (the stamp, as the too-early message shows it)\n";
    out += "             " + IsoText(CivilFromSeconds(utc + kViewerClockOffsetSeconds), kViewerClockOffsetSeconds) +
           "  on the viewer's clock (GMT+8, from a time server)\n";
    LocalTime local;
    if (LocalFromUtc(utc, &local)) out += "             " + Describe(local) + "\n";
    WriteOut(out);
    if (utc <= NowUtcSeconds()) {
        WriteError("vesperin seal: warning: the opening moment has passed: the sealed file opens at once" +
                   std::string(passwordSet ? " (after the password)" : "") + "\n");
    }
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
    const InspectReport report = InspectSealedFile(Bytes(bytes), ViewerImage());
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

}  // namespace

int RunVesperin(const std::vector<std::string>& arguments) {
    CLI::App app("Seals a letter until a chosen moment, and inspects sealed files.", "vesperin");
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", VersionText());
    app.footer(std::string("\nRun 'vesperin COMMAND --help' for a command's options.\n\n") + kExitCodes);

    SealOptions seal;
    CLI::App* sealCommand = app.add_subcommand(
        "seal",
        "Writes a sealed file: the viewer followed by the letter, readable only from the opening moment on "
        "(by a time server's clock, GMT+8) and only with the password, if one is set.");
    sealCommand->add_option("MESSAGE_FILE", seal.messageFile, "the letter: UTF-8 (its LF line breaks become CR LF), or GBK with --encoding gbk; - reads standard input")
        ->required();
    sealCommand
        ->add_option("--opens", seal.opens,
                     "the opening moment, ISO 8601: 2027-05-01T09:00, 2027-05-01 09:00:30, 2027-05-01T09:00+02:00, "
                     "...Z; a date alone is midnight; without an offset it is local time here")
        ->required();
    CLI::Option* passwordFile = sealCommand->add_option(
        "--password-file", seal.passwordFile, "the password: the file's first line (blanks around it do not count)");
    CLI::Option* askPassword =
        sealCommand->add_flag("--ask-password", seal.askPassword, "type the password twice at the terminal, unseen");
    passwordFile->excludes(askPassword);
    sealCommand->add_option("-o,--output", seal.output, std::string("the sealed file to write (default: ") + kDefaultOutput + ")");
    sealCommand->add_option("--encoding", seal.encoding, "of the letter and password files: utf-8 (default) or gbk (taken as it is)")
        ->check(CLI::IsMember({"utf-8", "gbk"}));
    sealCommand->footer(std::string("\nWithout a password option the letter opens for anyone from the opening moment.\n"
                                    "Nothing is written when anything fails.\n\n") + kExitCodes);

    InspectOptions inspect;
    CLI::App* inspectCommand = app.add_subcommand(
        "inspect",
        "Tells when a sealed file opens, whether it needs a password and whether it is whole; never shows the "
        "letter or the password.");
    inspectCommand->add_option("SEALED_FILE", inspect.file, "the sealed file")->required();
    inspectCommand->add_flag("--json", inspect.json, "one JSON object for scripts (keys in the README)");
    inspectCommand->footer(std::string("\n") + kExitCodes);

    app.require_subcommand(1);

    std::vector<std::string> args = arguments;
    if (args.empty()) args.push_back("vesperin");
    if (args.size() == 1) {
        WriteError(app.help());
        return kExitUsage;
    }
    // CLI11 would only say that a command is required.
    if (args[1] != "seal" && args[1] != "inspect" && !args[1].empty() && args[1][0] != '-') {
        WriteError("vesperin: unknown command \"" + args[1] + "\"; the commands are seal and inspect (see 'vesperin --help')\n");
        return kExitUsage;
    }
    if (args[1].size() > 1 && args[1][0] == '-' && args[1] != "-h" && args[1] != "--help" && args[1] != "--version") {
        WriteError("vesperin: unknown option \"" + args[1] + "\" (see 'vesperin --help')\n");
        return kExitUsage;
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp&) {
        if (sealCommand->parsed() || inspectCommand->parsed()) {
            // Named with the program, so the usage line reads "vesperin seal ...".
            WriteOut((sealCommand->parsed() ? sealCommand : inspectCommand)->help("vesperin"));
        } else {
            WriteOut(app.help());
        }
        return kExitOk;
    } catch (const CLI::CallForVersion&) {
        WriteOut(VersionText() + "\n");
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        const std::string command =
            sealCommand->parsed() ? " seal" : (inspectCommand->parsed() ? " inspect" : std::string());
        std::string message = e.what();
        if (dynamic_cast<const CLI::ExcludesError*>(&e) != nullptr) {
            message = "give either --password-file or --ask-password, not both";
        } else if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
            message = "unknown option or extra argument: " + message.substr(message.find(':') + 2);
        }
        WriteError("vesperin" + command + ": " + message + " (see 'vesperin" + command + " --help')\n");
        return kExitUsage;
    }

    Failure failure{kExitOk, ""};
    const int code = sealCommand->parsed() ? RunSeal(seal, &failure) : RunInspect(inspect, &failure);
    if (!failure.message.empty()) {
        WriteError(std::string("vesperin ") + (sealCommand->parsed() ? "seal" : "inspect") + ": " + failure.message + "\n");
    }
    return code;
}

}  // namespace vesperin::cli
