// `vesperin seal`, both kinds: the steps of each and what it prints.
#include "cli/seal_command.h"

#include <algorithm>

#include "cli/command_table.h"
#include "cli/drand.h"
#include "cli/gbk_text.h"
#include "cli/iso8601.h"
#include "cli/open_command.h"
#include "cli/recovery.h"
#include "cli/system.h"
#include "cli/viewer_images.h"
#include "letters/horizon.h"
#include "letters/round_stamp.h"
#include "runtime/datetime.h"
#include "runtime/utf8.h"
#include "seal/sealfile.h"
#include "seal/sealing.h"
#include "strong/secrets.h"
#include "strong/strong_seal.h"

namespace vesperin::cli {
namespace {


void WarnIfPast(int64_t utc, bool passwordSet, const char* opensWhen) {
    if (utc > NowUtcSeconds()) return;
    WriteError(std::string("vesperin seal: warning: the opening moment has passed: the sealed file opens ") + opensWhen +
               (passwordSet ? " (after the password)" : "") + "\n");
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

int RunClassicSeal(const SealOptions& o, int64_t utc, Failure* failure) {
    std::string letter, password, bytes;
    Text stamp;
    if (!ReadLetterAndPassword(o, &letter, &password, failure) ||
        !SealedBytes(letter, password, utc, &bytes, &stamp, failure)) {
        return failure->code;
    }
    std::string error;
    if (!WriteFileSafely(o.output, bytes, &error)) {
        *failure = {kExitWriteFailed, error};
        return failure->code;
    }
    const bool passwordSet = !TrimBoth(password.c_str()).IsEmpty();
    std::string out = "Sealed " + InputName(o.messageFile) + " into " + o.output + " (" + std::to_string(bytes.size()) +
                      " bytes)\n";
    out += "  letter:    " + std::to_string(letter.size()) + " bytes, " +
           std::to_string(GbkCharacterCount(letter)) + " characters\n";
    out += std::string("  password:  ") + (passwordSet ? "set" : "none") + "\n";
    out += OpensLines(stamp, utc, false);
    WriteOut(out);
    WarnIfPast(utc, passwordSet, "at once");
    return kExitOk;
}

// ---- strong ----

int64_t Utf8CharacterCount(const std::string& text) {
    int64_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) {
        i += static_cast<size_t>(DecodeUtf8(reinterpret_cast<const uint8_t*>(text.data() + i),
                                            static_cast<int32_t>(std::min<size_t>(text.size() - i, 4)))
                                     .length);
    }
    return count;
}

// The chain of --chain-info, or `otherwise` without one.
bool StrongChain(const std::string& chainInfo, const ChainInfo& otherwise, ChainInfo* chain, Failure* failure) {
    if (chainInfo.empty()) {
        *chain = otherwise;
        return true;
    }
    std::string json, error;
    if (!ReadInput(chainInfo, &json, failure)) return false;
    if (!ReadChainInfoText(json, chain, &error)) {
        *failure = {kExitUsage, "--chain-info " + InputName(chainInfo) + " " + error};
        return false;
    }
    return true;
}

// The relays of --relay, or `otherwise` without any.
bool StrongRelays(const std::vector<std::string>& given, const std::vector<std::string>& otherwise,
                  std::vector<std::string>* relays, Failure* failure) {
    std::vector<std::string> normalised;
    std::string error;
    if (!NormaliseRelays(given, &normalised, &error)) {
        *failure = {kExitUsage, error};
        return false;
    }
    *relays = RelayOrder(normalised.empty() ? otherwise : normalised, {});
    if (relays->size() > static_cast<size_t>(kMaxRelays)) {
        *failure = {kExitUsage, "at most " + std::to_string(kMaxRelays) + " relays fit a strong sealed file"};
        return false;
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
        *failure = {kExitRefused, source + ", " + DescribeProblem(problem, false, false) + "; nothing was written"};
        return false;
    }
    for (size_t i = 0, column = 1; i < password->size(); ++column) {
        const uint8_t c = static_cast<uint8_t>((*password)[i]);
        if (c < 0x20 || c == 0x7F) {
            *failure = {kExitRefused, source + ", character " + std::to_string(column) +
                                          ": a control character, which no password field takes; nothing was written"};
            return false;
        }
        i += static_cast<size_t>(DecodeUtf8(reinterpret_cast<const uint8_t*>(password->data() + i),
                                            static_cast<int32_t>(std::min<size_t>(password->size() - i, 4)))
                                     .length);
    }
    return true;
}

bool StrongLetterText(const SealOptions& o, std::string* letter, Failure* failure) {
    if (!ReadInput(o.messageFile, letter, failure)) return false;
    if (letter->size() > static_cast<size_t>(kStrongLetterMaxBytes)) {
        *failure = {kExitRefused, InputName(o.messageFile) + " is larger than 16 MiB, more than a strong letter holds; "
                                                             "nothing was written"};
        return false;
    }
    TextProblem problem;
    if (!CheckUtf8(*letter, &problem)) {
        *failure = {kExitRefused, InputName(o.messageFile) + ", " + DescribeProblem(problem, true, false) +
                                      (problem.kind == TextProblem::kInvalidUtf8 ? " (a strong letter is UTF-8)" : "") +
                                      "; nothing was written"};
        return false;
    }
    return true;
}

// The checks before sealing leave only the last two to happen; the others
// are worded all the same.
std::string StrongProblemText(StrongSealProblem problem) {
    switch (problem) {
        case StrongSealProblem::kLetterNotUtf8: return "the letter is not UTF-8";
        case StrongSealProblem::kLetterHasZero: return "the letter holds a zero character";
        case StrongSealProblem::kLetterTooLong: return "the letter is larger than 16 MiB";
        case StrongSealProblem::kPasswordNotUtf8: return "the password is not UTF-8";
        case StrongSealProblem::kBadRelays: return "a relay is not a relay URL";
        case StrongSealProblem::kBadChain: return "the chain's key, genesis or period is out of range";
        case StrongSealProblem::kBadRound: return "round 0 does not exist";
        case StrongSealProblem::kBadViewerImage: return "the embedded strong viewer is not a Windows program";
        case StrongSealProblem::kNoRandomness:
            return "the system's random source gave no random bytes, and a strong seal never uses weaker ones";
        case StrongSealProblem::kDidNotReadBack: return "the sealed file did not read back as sealed";
        case StrongSealProblem::kBadRecoveryKey:
            return "the recovery key is a point of small order, which would let anyone unwrap its stanza";
        case StrongSealProblem::kBadPasswordLayer: return "the letter's password layer does not read as one";
        case StrongSealProblem::kNone: break;
    }
    return "the letter could not be sealed";
}

// What a strong seal is asked for, gathered from the options and files.
struct StrongInput {
    ChainInfo chain{};
    std::vector<std::string> relays;
    std::string letter;
    std::string password;
    std::string passwordLayer;            // resealing: carried over as it is
    bool recovery = false;                // a recovery key's stanza beside the lock
    uint8_t recoveryKey[kX25519Bytes]{};  // its recipient
    std::string newKeyFile;               // where a new recovery key is to be written
};

bool HaveStrongViewer(Failure* failure) {
    if (StrongViewerImage().n > 0) return true;
    *failure = {kExitRefused, "this vesperin was built without the strong viewer, so it writes no strong sealed files; "
                              "nothing was written"};
    return false;
}

// The recovery key of --recovery-key or --new-recovery-key (only its file's
// name yet: the key is made once everything else is checked).
bool RecoveryOption(const std::string& recoveryKey, const std::string& newRecoveryKey, StrongInput* in,
                    Failure* failure) {
    if (!newRecoveryKey.empty()) {
        std::string error;
        if (!CheckOutputPath(newRecoveryKey, &error)) {
            *failure = {kExitWriteFailed, error};
            return false;
        }
        in->recovery = true;
        in->newKeyFile = newRecoveryKey;
        return true;
    }
    if (recoveryKey.empty()) return true;
    in->recovery = true;
    return RecoveryRecipient(recoveryKey, in->recoveryKey, failure);
}

bool ReadStrongInput(const SealOptions& o, StrongInput* in, Failure* failure) {
    return StrongChain(o.chainInfo, QuicknetChain(), &in->chain, failure) &&
           StrongRelays(o.relays, DefaultRelays(), &in->relays, failure) &&
           StrongLetterText(o, &in->letter, failure) && StrongPassword(o, &in->password, failure) &&
           RecoveryOption(o.recoveryKey, o.newRecoveryKey, in, failure) && HaveStrongViewer(failure);
}

// The new recovery key, written before the letter so that no letter names
// a key that was never kept.
bool MakeNewRecoveryKey(StrongInput* in, Failure* failure) {
    return in->newKeyFile.empty() || NewRecoveryKey(in->newKeyFile, in->recoveryKey, failure);
}

// The round of the opening moment: its time within the calendar, and how
// far ahead it lies by the horizon the builder and the page keep (on this
// computer's clock: only a sealing rule, never an opening one).
bool StrongRound(const ChainInfo& chain, int64_t utc, bool recovery, uint64_t* round, int64_t* roundUtc,
                 StrongHorizon* horizon, Failure* failure) {
    *round = RoundAt(chain, utc);
    if (!RoundTime(chain, *round, roundUtc)) {
        *failure = {kExitUsage, "the round of the opening moment lies after 9999-12-31 on the viewer's clock"};
        return false;
    }
    *horizon = HorizonOf(*roundUtc, NowUtcSeconds());
    if (!HorizonAllows(*horizon, recovery)) {
        *failure = {kExitRefused, "a strong letter opens at most " + std::to_string(kStrongLimitYears) +
                                      " years ahead: nobody can say the drand network will run that long, and a letter "
                                      "whose round never comes can never be opened (a later date needs a recovery key, "
                                      "--recovery-key or --new-recovery-key, or the classic seal); nothing was written"};
        return false;
    }
    return true;
}

// The sealed file's bytes, read back by the core before they are handed out.
bool StrongSealedBytes(const StrongInput& in, uint64_t round, std::string* bytes, Failure* failure) {
    std::vector<BytesRef> relays;
    for (const std::string& relay : in.relays) relays.push_back(Bytes(relay));
    StrongSealRequest request{};
    request.letter = Bytes(in.letter);
    request.password = Bytes(in.password);
    request.chain = in.chain;
    request.relayCount = static_cast<int32_t>(relays.size());
    request.relays = relays.data();
    request.round = round;
    request.viewerImage = StrongViewerImage();
    request.recoveryKey = in.recovery ? in.recoveryKey : nullptr;
    request.passwordLayer = Bytes(in.passwordLayer);
    const StrongSealed sealed = SealStrong(request, SystemRandom());
    if (sealed.problem != StrongSealProblem::kNone) {
        *failure = {kExitWriteFailed, StrongProblemText(sealed.problem) + "; nothing was written"};
        return false;
    }
    bytes->assign(reinterpret_cast<const char*>(sealed.file.Data()), static_cast<size_t>(sealed.file.Length()));
    return true;
}

void ReportStrongSeal(const std::string& verb, const std::string& from, const std::string& output,
                      const StrongInput& in, int64_t utc, uint64_t round, int64_t roundUtc, StrongHorizon horizon,
                      size_t fileBytes) {
    const bool passwordSet = TrimPassword(Bytes(in.password)).n > 0 || !in.passwordLayer.empty();
    std::string out = verb + " " + from + " into " + output + " (" + std::to_string(fileBytes) +
                      " bytes), a strong seal\n";
    if (in.passwordLayer.empty()) {
        out += "  letter:    " + std::to_string(in.letter.size()) + " bytes, " +
               std::to_string(Utf8CharacterCount(in.letter)) + " characters (UTF-8)\n";
    } else {
        out += "  letter:    inside its password layer, carried over as it was\n";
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
    const std::string command = "vesperin " + std::string(verb == "Sealed" ? "seal" : "reseal") + ": ";
    WarnIfPast(roundUtc, passwordSet, "as soon as a relay is asked");
    if (horizon == StrongHorizon::kTooFar) {
        WriteError(command + "note: the letter opens more than " + std::to_string(kStrongLimitYears) +
                   " years ahead: drand may well have stopped by then, and the letter would then open only with its "
                   "recovery key\n");
    } else if (horizon == StrongHorizon::kFar) {
        WriteError(command + "note: the letter opens more than " + std::to_string(kStrongWarnYears) +
                   " years ahead, beyond the few years drand's maintainers speak of; if the network stops before "
                   "then, the letter can never be opened" +
                   (in.recovery ? " but with its recovery key" : " (the classic seal takes any date)") + "\n");
    }
}

// Seals, writes and reports: the new recovery key first, then the letter.
int SealWriteAndReport(const std::string& verb, const std::string& from, const std::string& output, StrongInput* in,
                       int64_t utc, Failure* failure) {
    uint64_t round = 0;
    int64_t roundUtc = 0;
    StrongHorizon horizon = StrongHorizon::kNear;
    std::string bytes, error;
    if (!StrongRound(in->chain, utc, in->recovery, &round, &roundUtc, &horizon, failure) ||
        !MakeNewRecoveryKey(in, failure) || !StrongSealedBytes(*in, round, &bytes, failure)) {
        if (!in->newKeyFile.empty() && failure->code != kExitUsage && failure->code != kExitRefused) {
            failure->message += " (the new recovery key was written to " + in->newKeyFile + ")";
        }
        return failure->code;
    }
    if (!WriteFileSafely(output, bytes, &error)) {
        *failure = {kExitWriteFailed, error + (in->newKeyFile.empty() ? std::string()
                                                                        : " (the new recovery key was written to " +
                                                                              in->newKeyFile + ")")};
        return failure->code;
    }
    ReportStrongSeal(verb, from, output, *in, utc, round, roundUtc, horizon, bytes.size());
    return kExitOk;
}

int RunStrongSeal(const SealOptions& o, int64_t utc, Failure* failure) {
    StrongInput in;
    if (!ReadStrongInput(o, &in, failure)) return failure->code;
    const int code = SealWriteAndReport("Sealed", InputName(o.messageFile), o.output, &in, utc, failure);
    Wipe(&in.letter);
    Wipe(&in.password);
    return code;
}

}  // namespace

int RunSeal(const SealOptions& o, Failure* failure) {
    if (o.strong && o.encoding == "gbk") {
        *failure = {kExitUsage, "a strong letter is sealed as the UTF-8 it is; --encoding gbk is for classic seals"};
        return failure->code;
    }
    if (!o.strong) {
        const char* strongOnly = !o.chainInfo.empty()       ? "--chain-info"
                                 : !o.relays.empty()         ? "--relay"
                                 : !o.recoveryKey.empty()    ? "--recovery-key"
                                 : !o.newRecoveryKey.empty() ? "--new-recovery-key"
                                                             : nullptr;
        if (strongOnly != nullptr) {
            *failure = {kExitUsage, std::string(strongOnly) + " belongs to a strong seal: add --strong"};
            return failure->code;
        }
    }
    int64_t utc = 0;
    if (!OpeningInstant(o.opens, &utc, failure)) return failure->code;
    std::string error;
    if (!CheckOutputPath(o.output, &error)) {
        *failure = {kExitWriteFailed, error};
        return failure->code;
    }
    return o.strong ? RunStrongSeal(o, utc, failure) : RunClassicSeal(o, utc, failure);
}

// ---- reseal ----

namespace {

// The recipient of the identity that opened the letter: the same recovery
// key, by default, for the resealed letter.
bool KeyThatOpened(const KeyOpening& opening, const IdentityFile& identities, uint8_t recipient[kX25519Bytes]) {
    const BytesRef ageFile = opening.strong ? opening.letter.file.ageFile : BytesRef(opening.age.binary);
    for (int32_t i = 0; i < identities.count; ++i) {
        Opened one = OpenAgeFileWithIdentities(ageFile, identities.identities.Data() + 32 * i, 1);
        WipeBytes(one.plain.MutableData(), one.plain.Length());
        if (one.result == OpenResult::kOpened) {
            X25519Base(identities.identities.Data() + 32 * i, recipient);
            return true;
        }
    }
    return false;
}

std::vector<std::string> RelaysOf(const StrongTail& tail) {
    std::vector<std::string> relays;
    for (int32_t i = 0; i < tail.relayCount; ++i) {
        relays.emplace_back(reinterpret_cast<const char*>(tail.relays[i].p), static_cast<size_t>(tail.relays[i].n));
    }
    return relays;
}

// What the resealed letter is: the opened text, the chain, relays and
// recovery key as given or as the letter had them.
bool ResealInput(const ResealOptions& o, const KeyOpening& opening, const IdentityFile& identities, StrongInput* in,
                 Failure* failure) {
    ChainInfo own = QuicknetChain();
    if (opening.strong) {
        own = opening.letter.file.tail.chain;
    } else if (opening.age.problem == AgeLetterProblem::kNone && !ChainOfAgeLetter(opening.age, nullptr, &own) &&
               o.chainInfo.empty()) {
        *failure = {kExitUsage, "the age file is locked to chain " + ChainHashHex(opening.age.chainHash) +
                                    ", not drand quicknet: give the chain to reseal to with --chain-info"};
        return false;
    }
    const std::vector<std::string> ownRelays = opening.strong ? RelaysOf(opening.letter.file.tail) : DefaultRelays();
    if (!StrongChain(o.chainInfo, own, &in->chain, failure) || !StrongRelays(o.relays, ownRelays, &in->relays, failure) ||
        !RecoveryOption(o.recoveryKey, o.newRecoveryKey, in, failure) || !HaveStrongViewer(failure)) {
        return false;
    }
    if (!in->recovery) in->recovery = KeyThatOpened(opening, identities, in->recoveryKey);
    const ByteSet& plain = opening.tlockLayer.plain;
    std::string text(reinterpret_cast<const char*>(plain.Data()), static_cast<size_t>(plain.Length()));
    if (opening.passwordLayer) {
        in->passwordLayer = std::move(text);
        return true;
    }
    TextProblem problem;
    if (!CheckUtf8(text, &problem) || text.size() > static_cast<size_t>(kStrongLetterMaxBytes)) {
        Wipe(&text);
        *failure = {kExitRefused, "the letter inside is no UTF-8 text of at most 16 MiB, which a strong seal holds; "
                                  "nothing was written"};
        return false;
    }
    in->letter = std::move(text);
    return true;
}

}  // namespace

int RunReseal(const ResealOptions& o, Failure* failure) {
    int64_t utc = 0;
    std::string error, bytes;
    if (!OpeningInstant(o.opens, &utc, failure)) return failure->code;
    if (o.output == o.file) {
        *failure = {kExitUsage, "give -o another file: resealing never replaces the letter it reads"};
        return failure->code;
    }
    if (!CheckOutputPath(o.output, &error)) {
        *failure = {kExitWriteFailed, error};
        return failure->code;
    }
    IdentityFile identities;
    if (!ReadNamedFile(o.file, &bytes, failure) || !ReadIdentities(o.identity, &identities, failure)) {
        return failure->code;
    }
    KeyOpening opening;
    if (OpenTlockLayerWithKey(bytes, identities, InputName(o.identity), &opening, failure) != kExitOk) {
        return failure->code;
    }
    StrongInput in;
    int code = failure->code;
    if (ResealInput(o, opening, identities, &in, failure)) {
        code = SealWriteAndReport("Resealed", o.file, o.output, &in, utc, failure);
    }
    WipeBytes(opening.tlockLayer.plain.MutableData(), opening.tlockLayer.plain.Length());
    Wipe(&in.letter);
    Wipe(&in.passwordLayer);
    return code;
}

}  // namespace vesperin::cli
