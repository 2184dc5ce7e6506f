// `vesperin open` and `vesperin export`: each kind of file read, asked
// about and opened the way its viewer would, and the letter handed out only
// once it opened.
#include "cli/open_command.h"

#include <cstring>

#include "cli/command_table.h"
#include "cli/drand.h"
#include "cli/gbk_text.h"
#include "cli/inspect.h"
#include "cli/iso8601.h"
#include "cli/letter_files.h"
#include "cli/local_time.h"
#include "cli/recovery.h"
#include "cli/relays.h"
#include "cli/system.h"
#include "cli/time_server.h"
#include "letters/age_letter.h"
#include "letters/letter_contents.h"
#include "letters/letter_kind.h"
#include "seal/sealfile.h"
#include "seal/sealing.h"
#include "seal/unlock.h"
#include "strong/age_armor.h"
#include "strong/age_header.h"
#include "strong/secrets.h"
#include "strong/strong_seal.h"
#include "strong/tlock.h"

namespace vesperin::cli {
namespace {

// Notes go to standard error, so they never mix with a letter written to standard output.
void Note(const std::string& text) { WriteError("vesperin open: note: " + text + "\n"); }

// The letter to standard output, or to -o through the safe write.
int Deliver(const OpenOptions& o, const std::string& letter, Failure* failure) {
    // Without -o the letter alone goes to standard output. With -o, the output file gets the
    // letter and standard output gets a one-line report.
    if (o.output.empty()) {
        WriteOut(letter);
        return kExitOk;
    }
    std::string error;
    if (!WriteFileSafely(o.output, letter, &error)) return Fail(failure, kExitWriteFailed, error);
    WriteOut("Opened " + o.file + " into " + o.output + " (" + std::to_string(letter.size()) + " bytes)\n");
    return kExitOk;
}

// ---- strong letters and bare tlock age files ----

// The relays' verdict on a round, as an exit code and words; kExitOk with
// the signature when a relay gave a good beacon.
int AskForRound(const ChainInfo& chain, uint64_t round, const std::vector<std::string>& relays,
                const OpenWorld& world, uint8_t signature[kG1Bytes], Failure* failure) {
    // FindBeacon asks the relays in the order given. Only kBeacon carries a signature, which is
    // copied out for the opening.
    const BeaconSearch search = FindBeacon(chain, round, relays, world.get, world.nowMs);
    if (search.verdict == RelayVerdict::kBeacon) {
        std::memcpy(signature, search.signature, kG1Bytes);
        return kExitOk;
    }
    const std::string answers = DescribeAnswers(search.answers);
    // kNotYet is the only verdict meaning the round is still ahead; every other verdict means no
    // relay could be relied on, and exits with kExitNoTimeSource.
    if (search.verdict != RelayVerdict::kNotYet) {
        return Fail(failure, kExitNoTimeSource,
                    "no relay gave a good beacon of round " + std::to_string(round) + ": " + answers);
    }
    int64_t roundUtc = 0;
    std::string when = "round " + std::to_string(round) + " of " + ChainName(chain);
    if (RoundTime(chain, round, &roundUtc)) {
        when += ", published " + MomentInThreeClocks(roundUtc);
        // Only a hint: the decision is the relays', never this clock's.
        if (roundUtc + 60 < NowUtcSeconds()) {
            when += " (by this computer's clock that has passed: a relay may lag behind or not serve this chain)";
        }
    }
    return Fail(failure, kExitNotYet, "not yet: the letter opens at " + when + "; " + answers);
}

// The chain of --chain-info, which must be `expected` (the file's).
bool CheckChainOption(const OpenOptions& o, const uint8_t expectedHash[kChainHashBytes], const char* whose,
                      ChainInfo* chain, Failure* failure) {
    if (!ReadChainOption(o.chainInfo, chain, failure)) return false;
    // Only the hash is compared here. OpenStrong compares the rest of the chain's values
    // afterwards with SameChain.
    if (std::memcmp(chain->hash, expectedHash, kChainHashBytes) != 0) {
        return Refuse(failure, kExitUsage,
                      "--chain-info " + InputName(o.chainInfo) + " is chain " + ChainHashHex(*chain) + ", " + whose +
                          " is locked to chain " + ChainHashHex(expectedHash));
    }
    return true;
}

// The password, asked at the terminal only now that the letter is due.
bool TypedPassword(const OpenOptions& o, const std::string& fromFile, std::string* typed, Failure* failure) {
    // A password from a file was already read in RunOpen; only a terminal prompt waits until this
    // point.
    if (!o.password.ask) {
        *typed = fromFile;
        return true;
    }
    return ReadPassword(o.password, false, typed, failure);
}

// The words, and a letter's files into --files (or a note that it holds
// them), from the opened letter as the core reads it: a strong letter's by
// its tail, a bare age letter's by its plain text. A damaged archive gives
// nothing at all.
int DeliverContents(const OpenOptions& o, const StrongTail* tail, BytesRef plain, Failure* failure) {
    LetterContents contents;
    if (tail != nullptr) {
        ContentsOfStrongLetter(*tail, plain, &contents);
    } else {
        ContentsOfBareLetter(plain, &contents);
    }
    if (contents.damaged) {
        return Fail(failure, kExitDamaged,
                    "damaged: the letter says it holds files, but they do not read (" +
                        DescribeArchiveProblem(contents.archive) + "); nothing of it was written");
    }
    std::string error;
    // The folder is made before the words are delivered, so a folder failure means nothing at all
    // was written.
    if (contents.files && !o.filesDir.empty() && !MakeFilesFolder(o.filesDir, &error)) {
        return Fail(failure, kExitWriteFailed, "--files: " + error);
    }
    std::string words(reinterpret_cast<const char*>(contents.words.p), static_cast<size_t>(contents.words.n));
    // The words are wiped straight after delivery, whether it succeeded or not.
    const int code = Deliver(o, words, failure);
    Wipe(&words);
    if (code != kExitOk) return code;
    if (!contents.files) {
        if (!o.filesDir.empty()) Note("the letter holds no files; nothing was written into " + o.filesDir);
        return kExitOk;
    }
    if (o.filesDir.empty()) {
        Note("the letter holds " + CountOfFiles(contents.fileCount) + " besides its words; --files DIR saves them");
        return kExitOk;
    }
    std::string saved;
    // SaveLetterFiles has already filled in failure, so its code is passed on.
    if (!SaveLetterFiles(o.filesDir, contents, &saved, failure)) return failure->code;
    const std::string report = "Saved the letter's " + CountOfFiles(contents.fileCount) + " into " + o.filesDir + "\n" + saved;
    // Beside words on standard output, the report goes where they do not.
    if (o.output.empty()) {
        WriteError(report);
    } else {
        WriteOut(report);
    }
    return kExitOk;
}

int EndOfOpening(const OpenOptions& o, const StrongTail* tail, Opened opened, Failure* failure) {
    // A successful opening's plain text is wiped once the words and files are out. Every other
    // result is mapped to its exit code.
    switch (opened.result) {
        case OpenResult::kOpened: {
            const int code = DeliverContents(o, tail, opened.plain, failure);
            WipeBytes(opened.plain.MutableData(), opened.plain.Length());
            return code;
        }
        case OpenResult::kWrongPassword:
            return Fail(failure, kExitWrongPassword, "wrong password: the letter does not open with it");
        case OpenResult::kDamaged:
            return Fail(failure, kExitDamaged,
                        "damaged: the letter does not open with the round's good signature (a changed, cut or wrongly "
                        "made file)");
        case OpenResult::kTooMuchMemory:
            return Fail(failure, kExitDamaged, "the password layer asks for more memory than this program can have");
        case OpenResult::kNotTheKey: return Fail(failure, kExitNotTheKey, "the recovery key does not open this letter");
    }
    // A result outside these cases returns whatever code failure already holds.
    return failure->code;
}

int OpenStrong(const OpenOptions& o, const std::string& bytes, const std::vector<std::string>& relays,
               const std::string& passwordFile, const OpenWorld& world, Failure* failure) {
    StrongLetter letter;
    ReadStrongLetter(Bytes(bytes), &letter);
    // A damaged strong file is refused before any option is weighed.
    if (letter.problem != StrongFileProblem::kNone) {
        return Fail(failure, kExitDamaged, "damaged or not a sealed file: " + DescribeStrongProblem(letter.problem));
    }
    const StrongTail& tail = letter.file.tail;
    ChainInfo given{};
    if (!o.chainInfo.empty() && !CheckChainOption(o, tail.chain.hash, "the file", &given, failure)) {
        return failure->code;
    }
    // A hash can match while other values differ; those values must agree too, or the round's time
    // and relay checks would use another chain.
    if (!o.chainInfo.empty() && !SameChain(given, tail.chain)) {
        return Fail(failure, kExitUsage,
                    "--chain-info " + InputName(o.chainInfo) +
                        " has the file's chain hash but other values than the file holds");
    }
    // A missing password is reported before any relay is asked, so a usage mistake costs no
    // network round.
    if (tail.password && !o.password.Given()) {
        return Fail(failure, kExitUsage,
                    "the letter is sealed with a password: give --password-file or --ask-password");
    }
    if (!tail.password && o.password.Given()) Note("the letter has no password; none is asked");
    if (!o.timeServer.empty()) Note("a strong letter opens by drand's round; --time-server is not asked");
    uint8_t signature[kG1Bytes];
    // RelayOrder combines the relays from the command line with those the file names.
    const std::vector<std::string> order = RelayOrder(relays, RelayTexts(tail.relays, tail.relayCount));
    if (AskForRound(tail.chain, letter.round, order, world, signature, failure) != kExitOk) {
        return failure->code;
    }
    std::string typed;
    if (tail.password && !TypedPassword(o, passwordFile, &typed, failure)) return failure->code;
    // With no password layer, typed stays empty and an empty password goes to the core.
    const int code = EndOfOpening(o, &tail, OpenStrongLetter(letter, signature, Bytes(typed)), failure);
    Wipe(&typed);
    return code;
}

// A bare age file may hold other stanzas beside its lock, each a way in
// without drand: named, never passed over in silence.
void NoteOtherStanzas(const OtherStanzas& others) {
    // Lists each type with its count: counts {2, 1} give "2 of type X, 1 of type Y" and a total of
    // 3, so the plural wording is used.
    if (others.typeCount == 0) return;
    std::string list;
    int32_t total = 0;
    for (int32_t i = 0; i < others.typeCount; ++i) {
        list += (i > 0 ? ", " : "") + std::to_string(others.counts[i]) + " of type " +
                std::string(reinterpret_cast<const char*>(others.types[i].p), static_cast<size_t>(others.types[i].n));
        total += others.counts[i];
    }
    Note("besides its tlock stanza the age file holds " + std::string(total == 1 ? "another stanza" : "other stanzas") +
         " (" + list + "): whoever holds " + (total == 1 ? "its key or password" : "their keys or passwords") +
         " can open it without waiting for the round");
}

int OpenBareAge(const OpenOptions& o, const std::string& bytes, const std::vector<std::string>& relays,
                const std::string& passwordFile, const OpenWorld& world, Failure* failure) {
    AgeLetter letter;
    ReadAgeLetter(Bytes(bytes), &letter);
    switch (letter.problem) {
        case AgeLetterProblem::kNone: break;
        case AgeLetterProblem::kBadArmor:
            return Fail(failure, kExitDamaged, "damaged: the age file's armor does not read");
        case AgeLetterProblem::kOtherVersion:
            return Fail(failure, kExitDamaged,
                        "an age file of another version than age-encryption.org/v1, which this vesperin "
                        "does not read");
        case AgeLetterProblem::kBadHeader:
            return Fail(failure, kExitDamaged, "damaged: the age file's header does not read");
        case AgeLetterProblem::kNotTimelocked:
            return Fail(failure, kExitDamaged,
                        "an age file, but not locked to a drand round: it has no one good tlock stanza");
    }
    // Other stanzas are noted before any check can fail, so the user learns of them even when
    // opening stops.
    NoteOtherStanzas(letter.others);
    ChainInfo given{};
    if (!o.chainInfo.empty() && !CheckChainOption(o, letter.chainHash, "the age file", &given, failure)) {
        return failure->code;
    }
    ChainInfo chain{};
    // Without --chain-info, a null is passed; the message shows the only case it handles is drand
    // quicknet, and any other chain needs --chain-info.
    if (!ChainOfAgeLetter(letter, o.chainInfo.empty() ? nullptr : &given, &chain)) {
        return Fail(failure, kExitUsage,
                    "the age file is locked to chain " + ChainHashHex(letter.chainHash) +
                        ", not drand quicknet: give its --chain-info");
    }
    const ByteSet& binary = letter.binary;
    // An age file carries no relay list, so relays must come from --relay.
    if (relays.empty()) return Fail(failure, kExitUsage, "an age file names no relays: give --relay URL");
    if (!o.timeServer.empty()) Note("an age file opens by drand's round; --time-server is not asked");
    uint8_t signature[kG1Bytes];
    if (AskForRound(chain, letter.round, relays, world, signature, failure) != kExitOk) return failure->code;
    Opened opened = OpenTlockAgeFile(binary, signature);
    // A failed tlock opening, or plain text with no password layer, is finished at once. Only a
    // nested password layer goes on below.
    if (opened.result != OpenResult::kOpened || !IsPasswordLayer(opened.plain)) {
        if (opened.result == OpenResult::kOpened && o.password.Given()) Note("the letter has no password; none is asked");
        return EndOfOpening(o, nullptr, std::move(opened), failure);
    }
    // What the tlock layer holds is itself an age file with a password, as
    // a password-sealed letter's is.
    if (!o.password.Given()) {
        return Fail(failure, kExitUsage,
                    "the letter inside is sealed with a password: give --password-file or --ask-password");
    }
    std::string typed;
    if (!TypedPassword(o, passwordFile, &typed, failure)) return failure->code;
    const int code = EndOfOpening(o, nullptr, OpenPasswordLayer(opened.plain, Bytes(typed)), failure);
    Wipe(&typed);
    return code;
}

// ---- classic letters ----

// The typed password as the classic seal holds its own: GBK. A password
// file that is no UTF-8 is taken as the GBK it then is (sealed with
// --encoding gbk).
std::string ClassicEntry(const std::string& typed) {
    // The conversion succeeds only if every character exists in GBK. Invalid UTF-8 passes through
    // as raw bytes, as a GBK password file. Any other failure returns empty, which OpenClassic
    // refuses. crlfLines is false so line breaks in a password are not changed.
    std::string gbk;
    TextProblem problem;
    ConvertOptions options;
    options.crlfLines = false;
    if (ToGbk(typed, TextEncoding::kUtf8, options, &gbk, &problem)) return gbk;
    return problem.kind == TextProblem::kInvalidUtf8 ? typed : std::string();
}

int OpenClassic(const OpenOptions& o, const std::string& bytes, const std::string& passwordFile,
                const OpenWorld& world, Failure* failure) {
    const InspectReport report = InspectFile(Bytes(bytes), BytesRef());
    // Only a file InspectFile finds whole goes on; its first problem is named.
    if (!report.Whole()) return Fail(failure, kExitDamaged, "damaged or not a sealed file: " + report.problems.front());
    if (report.passwordSet && !o.password.Given()) {
        return Fail(failure, kExitUsage,
                    "the letter is sealed with a password: give --password-file or --ask-password");
    }
    if (!report.passwordSet && o.password.Given()) Note("the letter has no password; none is asked");
    if (!o.relays.empty() || !o.chainInfo.empty()) {
        Note("a classic letter opens by a time server's clock; --relay and --chain-info are not asked");
    }
    if (!o.filesDir.empty()) Note("a classic letter holds no files; nothing is written into " + o.filesDir);
    // Without --time-server, the built-in default server is asked.
    const std::string server = o.timeServer.empty() ? std::string(kDefaultTimeServer) : o.timeServer;
    const ServerTime time = AskTimeServer(server, world.get);
    if (!time.ok) {
        return Fail(failure, kExitNoTimeSource, "the time server " + server + " gave no time: " + time.failure);
    }
    const SealContents seal = ReadSeal(Bytes(bytes));
    const Text storedPassword = ReadTextFromBytes(seal.storedPassword);
    const Text stamp = ReadTextFromBytes(seal.unlockStamp);
    // The decision is made on the time server's viewer clock, never this computer's.
    const StartAction action = DecideStart(storedPassword, stamp, time.viewerClock);
    if (action == StartAction::kTooEarly) {
        // The server's clock is turned back into UTC, by removing the viewer clock's fixed offset,
        // so the message can show it as a Z time.
        const int64_t serverUtc = SecondsFromDateTime(time.viewerClock) - kViewerClockOffsetSeconds;
        return Fail(failure, kExitNotYet,
                    "not yet: the letter opens at " + GbkToUtf8(stamp.c_str()) + " on the viewer's clock, " +
                        MomentInThreeClocks(report.opensUtcSeconds) + "; the time server " + server + " says " +
                        IsoTextOfSecond(serverUtc, 0, true));
    }
    if (action == StartAction::kAskPassword) {
        std::string typed;
        if (!TypedPassword(o, passwordFile, &typed, failure)) return failure->code;
        std::string entry = ClassicEntry(typed);
        // A typed password the classic seal could not hold is none of its own.
        const bool accepted = (!entry.empty() || typed.empty()) && IsPasswordAccepted(storedPassword, entry.c_str());
        Wipe(&typed);
        Wipe(&entry);
        if (!accepted) return Fail(failure, kExitWrongPassword, "wrong password: the letter does not open with it");
    }
    const Text letter = ReadSealedMessage(seal.payloadBody);
    // The classic message is stored in GBK and delivered as UTF-8.
    return Deliver(o, GbkToUtf8(letter.c_str()), failure);
}

// ---- with the recovery key ----

int OpenWithRecoveryKey(const OpenOptions& o, const std::string& bytes, const std::string& passwordFile,
                        Failure* failure) {
    IdentityFile identities;
    KeyOpening opening;
    // OpenWithKey does the reading and key opening; this function adds the notes and the password
    // layer.
    if (!ReadIdentities(o.identity, &identities, failure) ||
        OpenWithKey(bytes, identities, InputName(o.identity), &opening, failure) != kExitOk) {
        return failure->code;
    }
    if (!o.relays.empty()) Note("a recovery key opens the letter without drand; --relay is not asked");
    if (!o.timeServer.empty()) Note("a recovery key opens the letter without a time server; --time-server is not asked");
    const bool password = opening.opened.passwordLayer;
    if (!password && o.password.Given()) Note("the letter has no password; none is asked");
    if (password && !o.password.Given()) {
        return Fail(failure, kExitUsage,
                    "the letter is sealed with a password: give --password-file or --ask-password");
    }
    std::string typed;
    if (password && !TypedPassword(o, passwordFile, &typed, failure)) return failure->code;
    // Only a strong letter has a tail for reading files; an age letter's contents come from its
    // plain text.
    const int code = EndOfOpening(o, opening.strong ? &opening.letter.file.tail : nullptr,
                                  LetterOpenedByKey(std::move(opening.opened), Bytes(typed)), failure);
    Wipe(&typed);
    return code;
}

}  // namespace

int OpenWithKey(const std::string& bytes, const IdentityFile& identities, const std::string& keyName,
                KeyOpening* opening, Failure* failure) {
    // The opening is filled in place, so OpenWithRecoveryKey can use the letter's tail afterwards.
    switch (KindOfLetter(Bytes(bytes))) {
        case LetterKind::kStrong:
            opening->strong = true;
            ReadStrongLetter(Bytes(bytes), &opening->letter);
            if (opening->letter.problem != StrongFileProblem::kNone) {
                return Fail(failure, kExitDamaged,
                            "damaged or not a sealed file: " + DescribeStrongProblem(opening->letter.problem));
            }
            OpenStrongWithKey(opening->letter, identities, &opening->opened);
            break;
        case LetterKind::kAge:
            // Any age file the key opens: a tlock one with a recovery stanza, or one for the key alone.
            ReadAgeLetter(Bytes(bytes), &opening->age);
            // Only unreadable armor or another version stops here. Other header problems are still
            // tried, since a file sealed for the key alone has no tlock stanza.
            if (opening->age.problem == AgeLetterProblem::kBadArmor ||
                opening->age.problem == AgeLetterProblem::kOtherVersion) {
                return Fail(failure, kExitDamaged, "damaged or of another age version: the age file does not read");
            }
            OpenAgeWithKey(opening->age.binary, identities, &opening->opened);
            break;
        case LetterKind::kClassic:
            return Fail(failure, kExitUsage, "a classic sealed file has no recovery key: open it without --identity");
        case LetterKind::kNone:
            return Fail(failure, kExitDamaged, "not a sealed file: neither a strong sealed file nor an age file");
    }
    // Every result besides kOpened and kNotTheKey is reported as damage.
    switch (opening->opened.result) {
        case OpenResult::kOpened: return kExitOk;
        case OpenResult::kNotTheKey:
            return Fail(failure, kExitNotTheKey,
                        "the key in " + keyName +
                            " does not open this letter (it is another key, or "
                            "the letter was sealed without one)");
        default:
            return Fail(failure, kExitDamaged,
                        "damaged: the letter does not open with the key that its stanza is for (a "
                        "changed, cut or wrongly made file)");
    }
}

// Relays, the time server, the output and the files folder are all validated before the letter is
// read or any network is asked.
int RunOpen(const OpenOptions& o, const OpenWorld& world, Failure* failure) {
    std::vector<std::string> relays;
    std::string error;
    if (!NormaliseRelays(o.relays, &relays, &error)) return Fail(failure, kExitUsage, error);
    if (!o.timeServer.empty() && !IsHttpUrl(o.timeServer)) {
        return Fail(failure, kExitUsage,
                    "bad time server \"" + o.timeServer + "\": give an http:// or https:// address");
    }
    OpenOptions options = o;
    while (options.timeServer.size() > 8 && options.timeServer.back() == '/') options.timeServer.pop_back();
    // CheckOutput is given the letter and every input file, to compare the output path against.
    if (!o.output.empty() && !CheckOutput(o.output, "open",
                                          {o.file, FileOfInput(o.password.file), FileOfInput(o.chainInfo),
                                           FileOfInput(o.identity)},
                                          failure)) {
        return failure->code;
    }
    if (!o.filesDir.empty() && !CheckFilesFolder(o.filesDir, &error)) return Fail(failure, kExitUsage, "--files: " + error);
    std::string bytes, passwordFile;
    if (!ReadNamedFile(o.file, &bytes, failure)) return failure->code;
    if (!o.password.file.empty() && !ReadPassword(o.password, false, &passwordFile, failure)) return failure->code;
    // With --identity the recovery key decides everything; the letter's kind is still checked in
    // OpenWithKey.
    if (!o.identity.empty()) return OpenWithRecoveryKey(options, bytes, passwordFile, failure);
    switch (KindOfLetter(Bytes(bytes))) {
        case LetterKind::kStrong: return OpenStrong(options, bytes, relays, passwordFile, world, failure);
        case LetterKind::kAge: return OpenBareAge(options, bytes, relays, passwordFile, world, failure);
        case LetterKind::kClassic: return OpenClassic(options, bytes, passwordFile, world, failure);
        case LetterKind::kNone: break;
    }
    return Fail(failure, kExitDamaged,
                "not a sealed file: neither a strong nor a classic sealed file, nor a tlock age file");
}

bool ReadChainOption(const std::string& path, ChainInfo* chain, Failure* failure) {
    std::string json, error;
    // The option is read with ReadInput, and a text that is not chain info gives a usage failure
    // naming the input.
    if (!ReadInput(path, &json, failure)) return false;
    if (!ReadChainInfoText(json, chain, &error)) {
        return Refuse(failure, kExitUsage, "--chain-info " + InputName(path) + " " + error);
    }
    return true;
}

int RunExport(const ExportOptions& o, Failure* failure) {
    std::string error;
    if (!CheckOutput(o.output, "export", {o.file}, failure)) return failure->code;
    std::string bytes;
    if (!ReadNamedFile(o.file, &bytes, failure)) return failure->code;
    const LetterKind kind = KindOfLetter(Bytes(bytes));
    // Only a strong letter holds an embedded age file; a classic letter gets its own message.
    if (kind != LetterKind::kStrong) {
        return Fail(failure, kExitDamaged,
                    kind == LetterKind::kClassic
                        ? std::string("a classic sealed file holds no age file: only strong seals export")
                        : "not a strong sealed file");
    }
    StrongLetter letter;
    ReadStrongLetter(Bytes(bytes), &letter);
    if (letter.problem != StrongFileProblem::kNone) {
        return Fail(failure, kExitDamaged, "damaged or not a sealed file: " + DescribeStrongProblem(letter.problem));
    }
    const BytesRef age = letter.file.ageFile;
    // The age file is written straight from its place in the read bytes, with no copy.
    if (!WriteFileSafely(o.output, std::string_view(reinterpret_cast<const char*>(age.p), static_cast<size_t>(age.n)), &error)) {
        return Fail(failure, kExitWriteFailed, error);
    }
    const StrongTail& tail = letter.file.tail;
    std::string out = "Exported the age file of " + InputName(o.file) + " into " + o.output + " (" +
                      std::to_string(age.n) + " bytes)\n";
    out += "  round:     " + std::to_string(letter.round) + " of " + ChainName(tail.chain) + "\n";
    out += "  chain:     " + ChainHashHex(tail.chain) + "\n";
    // The summary states whether the exported age file still has a password layer inside its tlock
    // layer.
    out += std::string("  password:  ") + (tail.password ? "set: the tlock layer gives an age file for age -d" : "none") +
           "\n";
    WriteOut(out);
    return kExitOk;
}

}  // namespace vesperin::cli
