// `vesperin seal`, both kinds: the steps of each and what it prints.
#include "cli/seal_command.h"

#include <algorithm>
#include <cstring>

#include "cli/command_table.h"
#include "cli/drand.h"
#include "cli/gbk_text.h"
#include "cli/iso8601.h"
#include "cli/letter_files.h"
#include "cli/open_command.h"
#include "cli/recovery.h"
#include "cli/system.h"
#include "cli/viewer_images.h"
#include "letters/horizon.h"
#include "letters/recovery.h"
#include "letters/round_stamp.h"
#include "runtime/datetime.h"
#include "runtime/utf8.h"
#include "seal/sealfile.h"
#include "seal/sealing.h"
#include "strong/secrets.h"
#include "strong/strong_seal.h"

namespace vesperin::cli {
namespace {


void WarnIfPast(const char* command, int64_t utc, bool passwordSet, const char* opensWhen) {
    if (utc > NowUtcSeconds()) return;
    WriteError(std::string("vesperin ") + command + ": warning: the opening moment has passed: the sealed file opens " +
               opensWhen + (passwordSet ? " (after the password)" : "") + "\n");
}

std::string OpensLines(TextRef stamp, int64_t utc, bool strong) {
    std::string out = "  opens:     " + GbkToUtf8(stamp.s) +
                      (strong ? "  (the round's time, as the too-early message shows it)\n"
                              : "  (the stamp, as the too-early message shows it)\n");
    out += "             " + IsoTextOfSecond(utc, kViewerClockOffsetSeconds) +
           (strong ? "  on the viewer's clock (GMT+8)\n" : "  on the viewer's clock (GMT+8, from a time server)\n");
    LocalTime local;
    if (LocalFromUtc(utc, &local)) out += "             " + DescribeLocal(local) + "\n";
    return out;
}

// ---- classic ----

// The password as the classic seal holds it: GBK.
bool ClassicPassword(const SealOptions& o, TextEncoding encoding, std::string* password, Failure* failure) {
    std::string typed;
    if (!ReadPassword(o.password, true, &typed, failure)) return false;
    ConvertOptions options;
    options.crlfLines = false;
    TextProblem problem;
    const std::string source = o.password.ask ? std::string("the typed password") : "the password in " + o.password.file;
    if (!ToGbk(typed, o.password.ask ? TextEncoding::kUtf8 : encoding, options, password, &problem)) {
        return Refuse(failure, kExitRefused, source + ", " + DescribeProblem(problem, false) + "; nothing was written");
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
        return Refuse(failure, kExitRefused,
                      InputName(o.messageFile) + ", " + DescribeProblem(problem, true) + "; nothing was written");
    }
    return ClassicPassword(o, encoding, password, failure);
}

// The sealed file's bytes, checked as the viewer will read them.
bool SealedBytes(const std::string& letter, const std::string& password, int64_t utc, std::string* bytes,
                 Text* stamp, Failure* failure) {
    // The stamp names the moment on the viewer's clock (GMT+8).
    const DateTime viewerClock = ViewerClockFromUtc(DateTimeFromSeconds(utc));
    *stamp = UnlockStampFor(viewerClock);
    const SealRefusal refusal = CheckSeal(password.c_str(), *stamp, viewerClock);
    if (refusal != SealRefusal::kNone) {
        return Refuse(failure, kExitRefused, RefusalText(refusal) + "; nothing was written");
    }
    const Text header = BuildSealHeader(password.c_str(), *stamp);
    const ByteSet file = BuildSealedFile(ViewerImage(), header, letter.c_str());
    if (!VerifySealedFile(file, ViewerImage(), password.c_str(), *stamp, letter.c_str())) {
        return Refuse(failure, kExitWriteFailed, "the sealed file did not read back as sealed; nothing was written");
    }
    bytes->assign(reinterpret_cast<const char*>(file.Data()), static_cast<size_t>(file.Length()));
    return true;
}

int RunClassicSeal(const SealOptions& o, int64_t utc, Failure* failure) {
    std::string letter, password, bytes, error;
    Text stamp;
    const bool sealed = ReadLetterAndPassword(o, &letter, &password, failure) &&
                        SealedBytes(letter, password, utc, &bytes, &stamp, failure);
    const bool passwordSet = !TrimBoth(password.c_str()).IsEmpty();
    const size_t letterBytes = letter.size();
    const int64_t characters = GbkCharacterCount(letter);
    Wipe(&letter);
    Wipe(&password);
    if (!sealed) return failure->code;
    if (!WriteFileSafely(o.output, bytes, &error)) return Fail(failure, kExitWriteFailed, error);
    std::string out = "Sealed " + InputName(o.messageFile) + " into " + o.output + " (" + std::to_string(bytes.size()) +
                      " bytes)\n";
    out += "  letter:    " + std::to_string(letterBytes) + " bytes, " + std::to_string(characters) + " characters\n";
    out += std::string("  password:  ") + (passwordSet ? "set" : "none") + "\n";
    out += OpensLines(stamp, utc, false);
    WriteOut(out);
    WarnIfPast("seal", utc, passwordSet, "at once");
    return kExitOk;
}

// ---- strong ----

int64_t Utf8CharacterCount(BytesRef text) {
    int64_t count = 0;
    for (int32_t i = 0; i < text.n; ++count) i += DecodeUtf8(text.p + i, std::min(text.n - i, 4)).length;
    return count;
}

// The relays of --relay, or `otherwise` without any.
bool StrongRelays(const std::vector<std::string>& given, const std::vector<std::string>& otherwise,
                  std::vector<std::string>* relays, Failure* failure) {
    std::vector<std::string> normalised;
    std::string error;
    if (!NormaliseRelays(given, &normalised, &error)) return Refuse(failure, kExitUsage, error);
    *relays = RelayOrder(normalised.empty() ? otherwise : normalised, {});
    if (relays->size() > static_cast<size_t>(kMaxRelays)) {
        return Refuse(failure, kExitUsage,
                      "at most " + std::to_string(kMaxRelays) + " relays fit a strong sealed file");
    }
    return true;
}

// The password as the strong seal takes it: UTF-8 that its viewer's
// password field can hold (no control character).
bool StrongPassword(const SealOptions& o, std::string* password, Failure* failure) {
    if (!ReadPassword(o.password, true, password, failure)) return false;
    const std::string source = o.password.ask ? std::string("the typed password") : "the password in " + o.password.file;
    TextProblem problem;
    if (!CheckUtf8(*password, &problem)) {
        return Refuse(failure, kExitRefused,
                      source + ", " + DescribeProblem(problem, false, false) + "; nothing was written");
    }
    for (size_t i = 0, column = 1; i < password->size(); ++column) {
        const uint8_t c = static_cast<uint8_t>((*password)[i]);
        if (c < 0x20 || c == 0x7F) {
            return Refuse(failure, kExitRefused,
                          source + ", character " + std::to_string(column) +
                              ": a control character, which no password field takes; nothing was written");
        }
        i += static_cast<size_t>(DecodeUtf8(reinterpret_cast<const uint8_t*>(password->data() + i),
                                            static_cast<int32_t>(std::min<size_t>(password->size() - i, 4)))
                                     .length);
    }
    return true;
}

// The letter as read; bytes a strong seal refuses are named here with
// their place, so that the sealer can mend them (its size is the core's).
bool StrongLetterText(const SealOptions& o, std::string* letter, Failure* failure) {
    if (!ReadInput(o.messageFile, letter, failure)) return false;
    TextProblem problem;
    if (!CheckUtf8(*letter, &problem)) {
        return Refuse(failure, kExitRefused,
                      InputName(o.messageFile) + ", " + DescribeProblem(problem, true, false) +
                          (problem.kind == TextProblem::kInvalidUtf8 ? " (a strong letter is UTF-8)" : "") +
                          "; nothing was written");
    }
    return true;
}

// The core's refusals of a strong seal: the exit code (what was given
// cannot be sealed, or nothing could be written) and the words.
struct SealProblemRow {
    StrongSealProblem problem;
    ExitCode code;
    bool ofTheLetter;  // the words follow the letter's name
    std::string words;
};

const SealProblemRow& RowOf(StrongSealProblem problem) {
    static const std::vector<SealProblemRow> rows = {
        {StrongSealProblem::kLetterNotUtf8, kExitRefused, true, "is not UTF-8 text, which a strong letter is"},
        {StrongSealProblem::kLetterHasZero, kExitRefused, true,
         "holds a zero character, which a strong letter never does"},
        {StrongSealProblem::kLetterTooLong, kExitRefused, true,
         "is larger than " + std::to_string(kStrongLetterMaxBytes >> 20) + " MiB, more than a strong letter holds"},
        {StrongSealProblem::kBadPasswordLayer, kExitRefused, true, "has a password layer that does not read as one"},
        {StrongSealProblem::kPasswordNotUtf8, kExitRefused, false, "the password is not UTF-8"},
        {StrongSealProblem::kBadRelays, kExitRefused, false,
         "the relays are none, more than " + std::to_string(kMaxRelays) + ", or not relay URLs"},
        {StrongSealProblem::kBadChain, kExitRefused, false,
         "the chain is not proven: its hash does not follow from its values, or a value is out of range"},
        {StrongSealProblem::kBadRound, kExitRefused, false, "the round is 0, or its time lies after 9999-12-31"},
        {StrongSealProblem::kBadRecoveryKey, kExitRefused, false,
         "the recovery key names a key no identity can open a stanza for"},
        {StrongSealProblem::kBadViewerImage, kExitWriteFailed, false,
         "the embedded strong viewer is not a Windows program"},
        {StrongSealProblem::kNoRandomness, kExitWriteFailed, false,
         "the system's random source gave no random bytes, and a strong seal never uses weaker ones"},
        {StrongSealProblem::kDidNotReadBack, kExitWriteFailed, false, "the sealed file did not read back as sealed"},
    };
    for (const SealProblemRow& row : rows) {
        if (row.problem == problem) return row;
    }
    static const SealProblemRow unknown{problem, kExitWriteFailed, false, "the letter could not be sealed"};
    return unknown;
}

// What a strong seal is asked for, gathered from the options and files.
struct StrongInput {
    ChainInfo chain{};
    std::vector<std::string> relays;
    BytesRef letter;                      // views: the letter read, or what a recovery key opened
    BytesRef password;
    BytesRef passwordLayer;               // resealing: carried over as it is
    BytesRef archive;                     // resealing a letter with files: its archive, carried over as it is
    bool passwordLayerHasFiles = false;   // resealing: the password layer's letter holds files
    AttachedFiles attached;               // sealing: the files of --attach
    std::string letterName;               // what the core's words about the letter follow
    bool recovery = false;                // a recovery key's stanza beside the lock
    uint8_t recoveryKey[kX25519Bytes]{};  // its recipient
    std::string newKeyFile;               // where a new recovery key is written
    uint8_t newIdentity[kX25519Bytes]{};  // that key's secret until then

    ~StrongInput() { WipeBytes(newIdentity, kX25519Bytes); }
};

bool HaveStrongViewer(Failure* failure) {
    if (StrongViewerImage().n > 0) return true;
    return Refuse(failure, kExitRefused,
                  "this vesperin was built without the strong viewer, so it writes no strong sealed files; "
                  "nothing was written");
}

// The recovery key of --recovery-key or --new-recovery-key, else `kept` (a
// letter's own key) or the command line's default. A new key is made now
// and written only once the letter is sealed.
bool RecoveryOption(const std::string& given, const std::string& newFile, const uint8_t* kept,
                    const std::string& output, StrongInput* in, Failure* failure) {
    if (!given.empty()) {
        in->recovery = true;
        return RecoveryRecipient(given, in->recoveryKey, failure);
    }
    if (newFile.empty() && kept != nullptr) {
        std::memcpy(in->recoveryKey, kept, kX25519Bytes);
        in->recovery = true;
        return true;
    }
    if (newFile.empty() && !RecoveryKeyByDefault(SealingFront::kCommandLine)) return true;
    if (!NewRecoveryIdentity(in->newIdentity, in->recoveryKey, failure)) return false;
    in->recovery = true;
    in->newKeyFile =
        !newFile.empty() ? newFile : PathBeside(output, KeyFileName(KeyFileLanguage::kEnglish, in->recoveryKey).c_str());
    std::string error;
    if (!CheckOutputPath(in->newKeyFile, &error)) {
        return Refuse(failure, kExitWriteFailed, "--new-recovery-key: " + error);
    }
    return true;
}

bool ReadStrongInput(const SealOptions& o, StrongInput* in, std::string* letter, std::string* password,
                     Failure* failure) {
    in->chain = QuicknetChain();
    if ((!o.chainInfo.empty() && !ReadChainOption(o.chainInfo, &in->chain, failure)) ||
        !StrongRelays(o.relays, DefaultRelays(), &in->relays, failure) || !StrongLetterText(o, letter, failure) ||
        !StrongPassword(o, password, failure) ||
        !RecoveryOption(o.recoveryKey, o.newRecoveryKey, nullptr, o.output, in, failure) ||
        !HaveStrongViewer(failure) || !ReadAttachedFiles(o.attach, letter->size(), &in->attached, failure)) {
        return false;
    }
    in->letter = Bytes(*letter);
    in->letterName = InputName(o.messageFile);
    in->password = Bytes(*password);
    return true;
}

// The round of the opening moment: its time within the calendar, and how
// far ahead it lies by the horizon the builder and the page keep (on this
// computer's clock: only a sealing rule, never an opening one).
bool StrongRound(const ChainInfo& chain, int64_t utc, bool recovery, uint64_t* round, int64_t* roundUtc,
                 StrongHorizon* horizon, Failure* failure) {
    if (!OpeningRound(chain, utc, round, roundUtc)) {
        return Refuse(failure, kExitUsage,
                      "the round of the opening moment lies after " +
                          IsoTextOfSecond(kLatestRoundTime, kViewerClockOffsetSeconds) +
                          " on the viewer's clock (GMT+8), the latest a strong letter can open; nothing was written");
    }
    *horizon = HorizonOf(*roundUtc, NowUtcSeconds());
    if (!HorizonAllows(*horizon, recovery)) {
        return Refuse(failure, kExitRefused,
                      "a strong letter opens at most " + std::to_string(kStrongLimitYears) +
                          " years ahead: nobody can say the drand network will run that long, and a letter "
                          "whose round never comes can never be opened (a later date needs a recovery key, "
                          "--recovery-key or --new-recovery-key, or the classic seal); nothing was written");
    }
    return true;
}

// The sealed file's bytes, read back by the core before they are handed out.
bool StrongSealedBytes(const StrongInput& in, uint64_t round, ByteSet* bytes, Failure* failure) {
    std::vector<BytesRef> relays;
    for (const std::string& relay : in.relays) relays.push_back(Bytes(relay));
    StrongSealRequest request{};
    request.letter = in.letter;
    request.password = in.password;
    request.chain = in.chain;
    request.relayCount = static_cast<int32_t>(relays.size());
    request.relays = relays.data();
    request.round = round;
    request.viewerImage = StrongViewerImage();
    request.recoveryKey = in.recovery ? in.recoveryKey : nullptr;
    request.passwordLayer = in.passwordLayer;
    request.archive = in.archive;
    request.passwordLayerHasFiles = in.passwordLayerHasFiles;
    request.fileCount = static_cast<int32_t>(in.attached.files.size());
    request.files = in.attached.files.data();
    StrongSealed sealed = SealStrong(request, SystemRandom());
    if (sealed.problem == StrongSealProblem::kDidNotReadBack && sealed.files != SealFilesProblem::kNone) {
        *failure = {kExitRefused, DescribeFilesRefusal(sealed, in.attached) + "; nothing was written"};
        return false;
    }
    if (sealed.problem != StrongSealProblem::kNone) {
        const SealProblemRow& row = RowOf(sealed.problem);
        *failure = {row.code, (row.ofTheLetter ? in.letterName + " " : std::string()) + row.words +
                                  "; nothing was written"};
        return false;
    }
    *bytes = std::move(sealed.file);  // the one copy of the sealed file, written from where it lies
    return true;
}

void ReportStrongSeal(const char* command, const std::string& verb, const std::string& from, const std::string& output,
                      const StrongInput& in, int64_t utc, uint64_t round, int64_t roundUtc, StrongHorizon horizon,
                      size_t fileBytes) {
    const bool passwordSet = TrimPassword(in.password).n > 0 || in.passwordLayer.n > 0;
    std::string out = verb + " " + from + " into " + output + " (" + std::to_string(fileBytes) +
                      " bytes), a strong seal\n";
    if (in.passwordLayer.n > 0) {
        out += std::string("  letter:    inside its password layer, carried over as it was") +
               (in.passwordLayerHasFiles ? ", with its files" : "") + "\n";
    } else if (in.archive.n > 0) {
        out += "  letter:    its words and files, carried over as they were\n";
    } else {
        out += "  letter:    " + std::to_string(in.letter.n) + " bytes, " +
               std::to_string(Utf8CharacterCount(in.letter)) + " characters (UTF-8)\n";
    }
    const AttachedFiles& a = in.attached;
    for (size_t i = 0; i < a.names.size(); ++i) {
        out += (i == 0 ? "  files:     " : "             ") + a.names[i] + "  (" + std::to_string(a.bytes[i].size()) +
               " bytes)\n";
    }
    out += std::string("  password:  ") + (passwordSet ? "set" : "none") + "\n";
    out += OpensLines(StampOfRoundTime(roundUtc), roundUtc, true);
    out += "  round:     " + std::to_string(round) + " of " + ChainName(in.chain) + ", published " +
           IsoTextOfSecond(roundUtc, 0, true);
    if (roundUtc > utc) {
        out += " (the first round at or after " + IsoTextOfSecond(utc, 0, true) + ": " +
               std::to_string(roundUtc - utc) + " s later)";
    }
    out += "\n  chain:     " + ChainHashHex(in.chain) + "\n";
    for (size_t i = 0; i < in.relays.size(); ++i) {
        out += (i == 0 ? "  relays:    " : "             ") + in.relays[i] + "\n";
    }
    if (in.recovery) {
        out += std::string("  recovery:  ") + X25519RecipientText(in.recoveryKey).c_str() +
               "\n             whoever holds this key opens the letter at any time, without drand\n";
    }
    if (!in.newKeyFile.empty()) {
        out += "  new key:   " + in.newKeyFile + "\n             keep it like the letter itself, and never give it to "
                                               "the recipient\n";
    }
    WriteOut(out);
    const std::string note = std::string("vesperin ") + command + ": note: the letter opens more than ";
    WarnIfPast(command, roundUtc, passwordSet, "as soon as a relay is asked");
    if (horizon == StrongHorizon::kTooFar) {
        WriteError(note + std::to_string(kStrongLimitYears) +
                   " years ahead: drand may well have stopped by then, and the letter would then open only with its "
                   "recovery key\n");
    } else if (horizon == StrongHorizon::kFar) {
        WriteError(note + std::to_string(kStrongWarnYears) +
                   " years ahead, beyond the few years drand's maintainers speak of; if the network stops before "
                   "then, the letter can never be opened" +
                   (in.recovery ? " but with its recovery key" : " (the classic seal takes any date)") + "\n");
    }
}

// Seals, then writes the new recovery key, then the sealed file: nothing is
// written unless the letter sealed, and no letter names a key that was
// never kept.
int SealWriteAndReport(const char* command, const std::string& verb, const std::string& from,
                       const std::string& output, StrongInput* in, int64_t utc, Failure* failure) {
    uint64_t round = 0;
    int64_t roundUtc = 0;
    StrongHorizon horizon = StrongHorizon::kNear;
    ByteSet bytes;
    std::string error;
    if (!StrongRound(in->chain, utc, in->recovery, &round, &roundUtc, &horizon, failure) ||
        !StrongSealedBytes(*in, round, &bytes, failure)) {
        return failure->code;
    }
    if (!in->newKeyFile.empty()) {
        if (!WriteRecoveryKeyFile(in->newKeyFile, in->newIdentity, failure)) return failure->code;
        if (SameFile(output, in->newKeyFile)) {
            return Fail(failure, kExitUsage,
                        "-o " + output + " is the same file as the new recovery key's, " + in->newKeyFile +
                            ", written just now: it is not written over; give -o another name");
        }
    }
    if (!WriteFileSafely(output, std::string_view(reinterpret_cast<const char*>(bytes.Data()), bytes.Length()),
                         &error)) {
        return Fail(failure, kExitWriteFailed,
                    error + (in->newKeyFile.empty() ? std::string()
                                                    : "; the new recovery key was written to " + in->newKeyFile +
                                                          " all the same, though no letter is sealed to it"));
    }
    ReportStrongSeal(command, verb, from, output, *in, utc, round, roundUtc, horizon, bytes.Length());
    return kExitOk;
}

int RunStrongSeal(const SealOptions& o, int64_t utc, Failure* failure) {
    StrongInput in;
    std::string letter, password;
    const int code = ReadStrongInput(o, &in, &letter, &password, failure)
                         ? SealWriteAndReport("seal", "Sealed", InputName(o.messageFile), o.output, &in, utc, failure)
                         : failure->code;
    Wipe(&letter);
    Wipe(&password);
    return code;
}

}  // namespace

int RunSeal(const SealOptions& o, Failure* failure) {
    if (o.strong && o.encoding == "gbk") {
        return Fail(failure, kExitUsage,
                    "a strong letter is sealed as the UTF-8 it is; --encoding gbk is for classic seals");
    }
    if (!o.strong) {
        const char* strongOnly = !o.chainInfo.empty()       ? "--chain-info"
                                 : !o.relays.empty()         ? "--relay"
                                 : !o.recoveryKey.empty()    ? "--recovery-key"
                                 : !o.newRecoveryKey.empty() ? "--new-recovery-key"
                                                             : nullptr;
        if (!o.attach.empty()) {
            return Fail(failure, kExitUsage,
                        "--attach: files travel only in a strong letter (the classic seal holds words alone): add "
                        "--strong");
        }
        if (strongOnly != nullptr) {
            return Fail(failure, kExitUsage, std::string(strongOnly) + " belongs to a strong seal: add --strong");
        }
    }
    int64_t utc = 0;
    std::vector<std::string> inputs = {FileOfInput(o.messageFile), FileOfInput(o.password.file),
                                       FileOfInput(o.chainInfo), FileOfInput(o.recoveryKey)};
    inputs.insert(inputs.end(), o.attach.begin(), o.attach.end());
    if (!OpeningInstant(o.opens, &utc, failure) || !CheckOutput(o.output, "seal", inputs, failure)) {
        return failure->code;
    }
    return o.strong ? RunStrongSeal(o, utc, failure) : RunClassicSeal(o, utc, failure);
}

// ---- reseal ----

namespace {

// What the resealed letter is: the layer the key opened, carried over as it
// is, with the chain, relays and recovery key given, or the letter's own.
bool ResealInput(const ResealOptions& o, const KeyOpening& opening, StrongInput* in, Failure* failure) {
    ChainInfo given{};
    const bool chainGiven = !o.chainInfo.empty();
    if (chainGiven && !ReadChainOption(o.chainInfo, &given, failure)) return false;
    ResealDefaults defaults;
    ResealDefaultsOf(opening.strong ? &opening.letter : nullptr, opening.strong ? nullptr : &opening.age,
                     chainGiven ? &given : nullptr, opening.opened, &defaults);
    if (!chainGiven && !defaults.chainKnown) {
        return Refuse(failure, kExitUsage,
                      "the age file is locked to chain " + ChainHashHex(opening.age.chainHash) +
                          ", not drand quicknet: give the chain to reseal to with --chain-info");
    }
    in->chain = chainGiven ? given : defaults.chain;
    StrongSealRequest carried{};
    CarryOver(opening.opened, &carried);
    in->letter = carried.letter;
    in->passwordLayer = carried.passwordLayer;
    in->archive = carried.archive;
    in->passwordLayerHasFiles = carried.passwordLayerHasFiles;
    in->letterName = "the letter inside " + o.file;
    if (defaults.relayCount == 0 && o.relays.empty()) {
        return Refuse(failure, kExitUsage,
                      "the age file names no relays, and drand's public relays serve quicknet alone: give the "
                      "relays of chain " + ChainHashHex(in->chain) + " with --relay");
    }
    return StrongRelays(o.relays, RelayTexts(defaults.relays, defaults.relayCount), &in->relays, failure) &&
           RecoveryOption(o.recoveryKey, o.newRecoveryKey, defaults.recoveryKey, o.output, in, failure) &&
           HaveStrongViewer(failure);
}

}  // namespace

int RunReseal(const ResealOptions& o, Failure* failure) {
    int64_t utc = 0;
    std::string bytes;
    IdentityFile identities;
    KeyOpening opening;
    StrongInput in;
    if (!OpeningInstant(o.opens, &utc, failure) ||
        !CheckOutput(o.output, "reseal", {o.file, FileOfInput(o.identity), FileOfInput(o.chainInfo),
                                          FileOfInput(o.recoveryKey)},
                     failure) ||
        !ReadNamedFile(o.file, &bytes, failure) || !ReadIdentities(o.identity, &identities, failure) ||
        OpenWithKey(bytes, identities, InputName(o.identity), &opening, failure) != kExitOk ||
        !ResealInput(o, opening, &in, failure)) {
        return failure->code;
    }
    return SealWriteAndReport("reseal", "Resealed", o.file, o.output, &in, utc, failure);
}

}  // namespace vesperin::cli
