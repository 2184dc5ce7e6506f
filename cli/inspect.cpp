// `vesperin inspect`: the core's findings worded for people and for scripts.
#include "cli/inspect.h"

#include <algorithm>

// nlohmann/json rather than a writer of our own: it escapes every string
// correctly and turns bytes that are no UTF-8 (a native file name in another
// encoding) into U+FFFD. Header-only, so the Windows console build takes the
// same headers.
#include <nlohmann/json.hpp>

#include "cli/command_table.h"
#include "cli/drand.h"
#include "cli/gbk_text.h"
#include "cli/iso8601.h"
#include "cli/sha256.h"
#include "letters/round_stamp.h"
#include "seal/inspection.h"
#include "seal/sealfile.h"
#include "seal/sealing.h"
#include "seal/unlock.h"
#include "strong/age_x25519.h"
#include "strong/strong_seal.h"

namespace vesperin::cli {
namespace {

// The words for each finding of the core, in the order it lists them.
const char* const kProblemTexts[kSealProblemKinds] = {
    "the file is empty: not a sealed file",
    "the file does not start with a Windows program",
    "no \"@AAA\" marker: not a sealed file",
    "the closing \"@###\" marker is missing: the file is cut short or damaged",
    "the \"@BBB\" marker between header and letter is missing",
    "the header cipher is not 4 salt characters and hex pairs",
    "the header is not of the form |password----stamp|",
    "the opening stamp does not convert to a date",
    "the letter's cipher is not 4 salt characters and hex pairs",
    "the letter's cipher holds a zero byte, which the viewer drops",
};

// Gives the JSON "kind" text. kNone falls out of the switch to "none", but InspectJson writes null
// for kNone, so only "classic" and "strong" reach its output.
const char* KindName(SealKind kind) {
    switch (kind) {
        case SealKind::kClassic: return "classic";
        case SealKind::kStrong: return "strong";
        case SealKind::kNone: break;
    }
    return "none";
}

// Fills the head fields for a strong file from the viewer image its reader split off. An empty
// image leaves viewer at kNone and headSha256 empty, which InspectJson reports as nulls. Otherwise
// the image counts as "this build" only when it equals the embedded strong viewer byte for byte.
void NameHead(BytesRef head, BytesRef viewerImage, InspectReport* r) {
    r->headSize = head.n;
    r->headIsExecutable = IsWindowsExecutable(head);
    if (head.n > 0) {
        r->viewer = SameBytes(head, viewerImage) ? ViewerBuild::kThisBuild : ViewerBuild::kUnknown;
        r->headSha256 = Sha256Hex(head.p, static_cast<size_t>(head.n));
    }
}

// Reads the file once with ReadStrongLetter and names the head before looking at the reader's
// verdict, so even a rejected file reports its viewer and hash. A rejection yields one problem and
// leaves passwordKnown, lockKnown and opensKnown false. A strong report never sets letterKnown,
// because the letter stays locked.
InspectReport InspectStrongFile(BytesRef file, BytesRef strongViewerImage) {
    InspectReport r;
    r.kind = SealKind::kStrong;
    r.fileSize = file.n;
    StrongLetter letter;
    ReadStrongLetter(file, &letter);
    NameHead(letter.file.viewerImage, strongViewerImage, &r);
    // The reader reports a single StrongFileProblem, so a damaged strong file carries exactly one
    // problem text.
    if (letter.problem != StrongFileProblem::kNone) {
        r.problems.push_back(DescribeStrongProblem(letter.problem));
        return r;
    }
    const StrongTail& tail = letter.file.tail;
    r.passwordKnown = true;
    r.passwordSet = tail.password;
    r.lockKnown = true;
    r.round = letter.round;
    r.chainHash = ChainHashHex(tail.chain);
    r.quicknet = IsQuicknet(tail.chain);
    // The key as the reader decoded it: a line that names no usable key is damage.
    r.recovery = tail.recovery.n > 0;
    r.files = tail.files;
    if (r.recovery) r.recoveryRecipient = X25519RecipientText(letter.recoveryKey).c_str();
    // Each relay is copied with its explicit byte length rather than up to a zero byte, in the
    // order the tail lists them.
    for (int32_t i = 0; i < tail.relayCount; ++i) {
        r.relays.emplace_back(reinterpret_cast<const char*>(tail.relays[i].p), static_cast<size_t>(tail.relays[i].n));
    }
    // The reader refuses a round after the calendar's last moment.
    int64_t roundUtc = 0;
    RoundTime(tail.chain, letter.round, &roundUtc);
    // The round's UTC time becomes the opening moment. stampGbk holds that moment written as a
    // stamp, so the "Opens" line and the "stamp" key look the same for both kinds of seal.
    r.opensKnown = true;
    r.opensUtcSeconds = roundUtc;
    r.stampGbk = StampOfRoundTime(roundUtc).c_str();
    return r;
}

// Gives the text for the "Viewer" line and the JSON "viewer" key. kNone yields "none" here, but
// InspectJson writes null in that case.
const char* ViewerName(ViewerBuild viewer) {
    switch (viewer) {
        case ViewerBuild::kThisBuild: return "this build";
        case ViewerBuild::kUnknown: return "unknown viewer build";
        case ViewerBuild::kNone: break;
    }
    return "none";
}

// Formats the local opening moment the caller already computed, with its offset. Only meaningful
// when c.localKnown is true, and every caller checks that first.
std::string LocalIso(const InspectContext& c) { return IsoText(c.opensLocal.fields, c.opensLocal.offsetSeconds); }

// For example, a zone of "Europe/Berlin" gives "local time, Europe/Berlin". An empty zone name
// gives just "local time".
std::string ZoneNote(const LocalTime& local) {
    return local.zone.empty() ? "local time" : "local time, " + local.zone;
}

// Shifts the UTC opening moment by the viewer's clock offset. The result carries that offset in
// its ISO text, the +08:00 that opens_gmt8 documents.
std::string ViewerClockIso(const InspectReport& r) {
    return IsoTextOfSecond(r.opensUtcSeconds, kViewerClockOffsetSeconds);
}

using Json = nlohmann::ordered_json;

// One line, with a blank after every ":" and ",", as docs/command-line.md shows it.
std::string OneLine(const Json& value) {
    // Objects and arrays are rebuilt by hand so that every separator gets a blank, and scalars are
    // left to dump. For example, {"a":[1,2]} comes out as {"a": [1, 2]}. ordered_json iterates in
    // insertion order, so keys appear in the order InspectJson assigned them.
    if (value.is_object() || value.is_array()) {
        std::string out = value.is_object() ? "{" : "[";
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            out += first ? "" : ", ";
            // The key is dumped as a JSON string so it is quoted and escaped. InspectJson's keys
            // are all fixed ASCII.
            if (value.is_object()) out += Json(it.key()).dump() + ": ";
            out += OneLine(*it);
            first = false;
        }
        return out + (value.is_object() ? "}" : "]");
    }
    // dump(-1) keeps the value compact. The replace handler turns bytes that are not UTF-8 into
    // U+FFFD instead of throwing, so a path in another encoding still prints.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// Gives one sentence for each reader rejection, shared by inspect, open and export. The limits in
// the texts come from kMaxPeriod, kMaxBeaconIdBytes and kMaxRelays, so the words follow those
// constants. kNone falls out of the switch to "no problem".
std::string DescribeStrongProblem(StrongFileProblem problem) {
    switch (problem) {
        case StrongFileProblem::kNoFooter: return "no strong seal's footer at the end: not a strong sealed file";
        case StrongFileProblem::kLengthsDoNotFit:
            return "the footer's lengths do not fit the file: it is cut short or damaged";
        case StrongFileProblem::kNoViewerImage: return "the file does not start with the strong viewer";
        case StrongFileProblem::kNewerVersion:
            return "the tail is of a newer version of the strong seal than this vesperin reads";
        case StrongFileProblem::kNotStrongTail: return "the tail does not start with \"vesperin-strong\"";
        case StrongFileProblem::kOtherScheme: return "the tail names another scheme than bls-unchained-g1-rfc9380";
        case StrongFileProblem::kBadChainHash: return "the tail's chain hash is not 64 hex digits";
        case StrongFileProblem::kBadPublicKey: return "the tail's public key is not a point of G2";
        case StrongFileProblem::kBadGenesis: return "the tail's genesis is not a moment between 1970 and 9999";
        case StrongFileProblem::kBadPeriod:
            return "the tail's period is not 1 to " + std::to_string(kMaxPeriod) + " seconds";
        case StrongFileProblem::kBadGroupHash: return "the tail's group hash is not 64 hex digits";
        case StrongFileProblem::kBadBeaconId:
            return "the tail's beacon id is not 1 to " + std::to_string(kMaxBeaconIdBytes) + " printable ASCII characters";
        case StrongFileProblem::kChainNotProven:
            return "the tail's chain hash does not follow from its values: the chain it names is not proven";
        case StrongFileProblem::kBadPasswordLine: return "the tail's password line is not \"none\" or \"scrypt\"";
        case StrongFileProblem::kBadRecoveryLine:
            return "the tail's recovery line names no usable age recipient (age1…): no identity could open a stanza "
                   "for it";
        case StrongFileProblem::kNoRelay: return "the tail names no relay";
        case StrongFileProblem::kBadRelay: return "the tail holds a relay that is not a relay URL";
        case StrongFileProblem::kTooManyRelays: return "the tail names more than " + std::to_string(kMaxRelays) + " relays";
        case StrongFileProblem::kUnknownLine: return "the tail holds a line out of place";
        case StrongFileProblem::kBadLock:
            return "the age file's header does not read, or is not locked to the tail's chain by a tlock stanza";
        case StrongFileProblem::kOtherStanzas:
            return "the age file holds stanzas besides its tlock one, which a strong sealed file never has: "
                   "they could open the letter without drand";
        case StrongFileProblem::kRoundTooLate: return "the round's time lies after 9999-12-31";
        case StrongFileProblem::kEarlierVersion: return "the tail is of an earlier version this reader does not take";
        case StrongFileProblem::kNone: break;
    }
    return "no problem";
}

// The strong footer is checked first, so a file carrying one is never judged by the classic rules.
// The kind follows from the head length. Since the head is the whole file when no "@AAA" is found,
// a 100-byte file without the marker has headLength 100, which is not less than 100, so it is
// kNone.
InspectReport InspectFile(BytesRef file, BytesRef viewerImage, BytesRef strongViewerImage) {
    if (HasStrongFooter(file)) return InspectStrongFile(file, strongViewerImage);
    const SealInspection found = InspectSealedFile(file);
    InspectReport r;
    r.kind = found.headLength < file.n ? SealKind::kClassic : SealKind::kNone;
    r.fileSize = file.n;
    r.headSize = found.headLength;
    r.headIsExecutable = found.headIsExecutable;
    if (found.headLength > 0) {
        const BytesRef head(file.p, found.headLength);
        r.viewer = SameBytes(head, viewerImage) ? ViewerBuild::kThisBuild : ViewerBuild::kUnknown;
        r.headSha256 = Sha256Hex(head.p, static_cast<size_t>(head.n));
    }
    // The core reports findings as a bitmask. Bit k selects kProblemTexts[k], so problems 0b101
    // yields texts 0 and 2, in bit order.
    for (int32_t kind = 0; kind < kSealProblemKinds; ++kind) {
        if (found.problems & (1u << kind)) r.problems.push_back(kProblemTexts[kind]);
    }
    // Bytes past "@###" become a note, not a problem, so they leave the file whole and the exit
    // code untouched.
    if (found.bytesAfterEnd > 0) {
        r.notes.push_back(std::to_string(found.bytesAfterEnd) + " bytes after the closing marker (the viewer ignores them)");
    }
    r.passwordKnown = found.passwordKnown;
    r.passwordSet = found.passwordSet;
    if (found.opensKnown) {
        r.opensKnown = true;
        r.stampGbk = found.stamp.c_str();
        // The stamp is read on the viewer's clock, so subtracting the offset gives UTC. With the
        // GMT+8 clock, a stamp of 08:00 on a day maps to 00:00 UTC that day.
        r.opensUtcSeconds = SecondsFromDateTime(found.opens) - kViewerClockOffsetSeconds;
    }
    if (found.letterKnown) {
        r.letterKnown = true;
        // The byte count and the character count differ for GBK. For example, "ab" followed by one
        // two-byte character is 4 bytes but 3 characters.
        r.letterBytes = TextLength(found.letter);
        r.letterCharacters = GbkCharacterCount(found.letter.c_str());
    }
    return r;
}

// An opening moment that is not known is never due. A strong letter is due from the round's own
// second onward, since the test is <=. A classic stamp is judged by IsUnlockDue itself, so inspect
// and the viewer apply the same rule.
bool IsDueBy(const InspectReport& report, int64_t nowUtcSeconds) {
    if (!report.opensKnown) return false;
    // A strong letter opens when its round is out, at the round's time.
    if (report.kind == SealKind::kStrong) return report.opensUtcSeconds <= nowUtcSeconds;
    // The viewer's own decision, with this computer's clock standing in for
    // the time server: the server's GMT plus 8 hours against the stamp.
    return IsUnlockDue(report.stampGbk.c_str(), ViewerClockFromUtc(DateTimeFromSeconds(nowUtcSeconds)));
}

// Damage is checked before the clock, so a damaged file yields kExitDamaged even when its opening
// moment has passed.
int InspectExitCode(const InspectReport& report, int64_t nowUtcSeconds) {
    if (!report.Whole()) return kExitDamaged;
    return IsDueBy(report, nowUtcSeconds) ? kExitOk : kExitNotYet;
}

// Lays out one label per line, with values starting at column 14. Continuation lines such as the
// local time, further relays and the recovery warnings use the same 14-space indent, so they line
// up under the value.
std::string InspectText(const InspectReport& r, const InspectContext& c) {
    std::string out;
    auto line = [&](const std::string& label, const std::string& value) {
        std::string padded = label + ":";
        // Labels are padded to at least 14 characters with at least one blank after the colon. For
        // example, "File:" becomes 14 characters, "Recovery key:" (13) gets one blank, and a
        // 20-character label gets 21.
        padded.resize(std::max<size_t>(padded.size() + 1, 14), ' ');
        out += padded + value + "\n";
    };
    const std::string indent(14, ' ');
    const bool strong = r.kind == SealKind::kStrong;
    line("File", c.path + " (" + std::to_string(r.fileSize) + " bytes)");
    line("Sealed file", std::string(r.Whole() ? "whole" : "DAMAGED or not a sealed file") +
                            (strong ? ", a strong seal (drand)" : ""));
    // Problems are printed unconditionally. A whole file has none, so nothing appears.
    for (const std::string& p : r.problems) out += "  - " + p + "\n";
    for (const std::string& n : r.notes) out += "  note: " + n + "\n";
    if (r.viewer == ViewerBuild::kThisBuild) {
        line("Viewer", "this build (" + std::to_string(r.headSize) + " bytes)");
    } else if (r.viewer == ViewerBuild::kUnknown) {
        line("Viewer", std::string("unknown viewer build") + (r.headIsExecutable ? "" : ", not a Windows program") +
                           " (" + std::to_string(r.headSize) + " bytes, SHA-256 " + r.headSha256 + ")");
    }
    if (r.opensKnown) {
        line("Opens", GbkToUtf8(r.stampGbk) +
                          (strong ? "  (the round's time, as the too-early message shows it)"
                                  : "  (the stamp, as the too-early message shows it)"));
        out += indent + ViewerClockIso(r) +
               (strong ? "  on the viewer's clock (GMT+8)\n" : "  on the viewer's clock (GMT+8, from a time server)\n");
        // The local time line appears only when the caller filled opensLocal.
        if (c.localKnown) out += indent + LocalIso(c) + "  " + ZoneNote(c.opensLocal) + "\n";
    }
    // lockKnown is set only for a strong file whose reader found no problem, so a classic or
    // damaged file never shows Round, Relays, Recovery key or Files.
    if (r.lockKnown) {
        line("Round", std::to_string(r.round) + " of chain " + r.chainHash + (r.quicknet ? " (drand quicknet)" : ""));
        // The first relay goes on the "Relays" label line, and each later one goes on its own
        // indented line below it.
        for (size_t i = 0; i < r.relays.size(); ++i) {
            if (i == 0) {
                line("Relays", r.relays[i]);
            } else {
                out += indent + r.relays[i] + "\n";
            }
        }
    }
    if (r.passwordKnown) line("Password", r.passwordSet ? "set" : "none");
    if (r.lockKnown && r.recovery) {
        line("Recovery key", r.recoveryRecipient);
        out += indent + "named by the file: only the holder of its identity can show the stanza is for it\n";
        out += indent + "whoever holds that key can open the letter at any time, without waiting for drand\n";
    } else if (r.lockKnown) {
        line("Recovery key", "none: only drand's round opens the letter");
    }
    if (r.lockKnown) {
        line("Files", r.files ? "yes: the letter carries files beside its words (their names and sizes are sealed "
                                "with them; open --files DIR saves them)"
                              : "none: the letter is words alone");
    }
    if (r.letterKnown) {
        line("Letter", std::to_string(r.letterBytes) + " bytes, " + std::to_string(r.letterCharacters) + " characters");
    }
    // Due or not is read from c.exitCode == 0 rather than recomputed, so the context must carry
    // the code InspectExitCode gave for this same report and clock.
    if (r.Whole()) {
        line("Due now", std::string(c.exitCode == 0 ? "yes" : "not yet") +
                            (strong ? " by this computer's clock (only an estimate: the letter opens when drand "
                                      "publishes the round)"
                                    : " by this computer's clock (only an estimate: the sealed file asks a time "
                                      "server)"));
    }
    return out;
}

// Every key is always present, and known() puts null where the report has no value. Because
// ordered_json keeps insertion order, the order of these assignments is the documented key order.
std::string InspectJson(const InspectReport& r, const InspectContext& c) {
    const Json null;
    auto known = [&](bool isKnown, Json value) { return isKnown ? value : null; };
    Json o;
    o["file"] = c.path;
    o["size"] = r.fileSize;
    o["whole"] = r.Whole();
    // A file that is neither classic nor strong gets null rather than "none".
    o["kind"] = known(r.kind != SealKind::kNone, KindName(r.kind));
    o["problems"] = r.problems;
    o["notes"] = r.notes;
    o["executable"] = r.headIsExecutable;
    o["viewer"] = known(r.viewer != ViewerBuild::kNone, ViewerName(r.viewer));
    o["viewer_size"] = r.headSize;
    o["viewer_sha256"] = known(!r.headSha256.empty(), r.headSha256);
    o["password_set"] = known(r.passwordKnown, r.passwordSet);
    o["stamp"] = known(r.opensKnown, GbkToUtf8(r.stampGbk));
    o["opens_gmt8"] = known(r.opensKnown, ViewerClockIso(r));
    o["opens_utc"] = known(r.opensKnown, IsoTextOfSecond(r.opensUtcSeconds, 0, true));
    o["opens_local"] = known(r.opensKnown && c.localKnown, LocalIso(c));
    o["round"] = known(r.lockKnown, r.round);
    o["chain_hash"] = known(r.lockKnown, r.chainHash);
    o["relays"] = known(r.lockKnown, r.relays);
    o["recovery"] = known(r.lockKnown, r.recovery);
    o["recovery_recipient"] = known(r.lockKnown && r.recovery, r.recoveryRecipient);
    // A whole classic file reports files as false, because its report never sets the flag. A
    // damaged classic file or a rejected strong file gets null.
    o["files"] = known(r.lockKnown || (r.kind == SealKind::kClassic && r.Whole()), r.files);
    o["letter_bytes"] = known(r.letterKnown, r.letterBytes);
    o["letter_characters"] = known(r.letterKnown, r.letterCharacters);
    o["now_utc"] = IsoTextOfSecond(c.nowUtcSeconds, 0, true);
    // A damaged file gets null here, matching the text output, which prints no "Due now" line.
    o["due_by_this_clock"] = known(r.Whole(), c.exitCode == 0);
    o["exit_code"] = c.exitCode;
    return OneLine(o) + "\n";
}

}  // namespace vesperin::cli
