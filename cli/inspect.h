// What `vesperin inspect` tells of a file: the core's findings (a classic
// seal by seal/inspection.h, a strong one by the strong file's reader) and
// which viewer heads it, worded as readable text or as one JSON object. The
// letter and the password are never part of it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/local_time.h"
#include "runtime/text.h"
#include "strong/strong_file.h"

namespace vesperin::cli {

enum class ViewerBuild {
    kNone,      // the file has no head before the payload
    kThisBuild, // the head is exactly the viewer this vesperin embeds
    kUnknown,   // some other head: an older or newer viewer, or something else
};

enum class SealKind {
    kNone,     // neither: no "@AAA" marker and no strong footer
    kClassic,  // the viewer, "@AAA" and what follows
    kStrong,   // the strong viewer, a tlock age file, the tail and the footer
};

struct InspectReport {
    SealKind kind = SealKind::kNone;
    int64_t fileSize = 0;
    int64_t headSize = 0;  // the bytes before the first "@AAA" (the whole file without one)
    bool headIsExecutable = false;
    ViewerBuild viewer = ViewerBuild::kNone;
    std::string headSha256;

    bool passwordKnown = false;  // the header could be read
    bool passwordSet = false;    // a stored password other than the no-password mark

    bool opensKnown = false;       // the stamp converts (strong: the round's time is known)
    std::string stampGbk;          // as stored, only when it converts (strong: the round's time as a stamp)
    int64_t opensUtcSeconds = 0;   // the opening moment, seconds since 1970 UTC

    // Strong seals: the lock as the file holds it, when it reads whole.
    bool lockKnown = false;
    uint64_t round = 0;
    std::string chainHash;             // 64 lower-case hex digits
    bool quicknet = false;             // the chain is drand's quicknet, value for value
    bool recovery = false;             // the sealer kept a recovery key: its X25519 stanza beside the lock
    std::string recoveryRecipient;     // the key's recipient (age1…) the tail names, as the reader decoded it
    std::vector<std::string> relays;   // in the order they are asked
    bool files = false;                // the letter carries files beside its words (their names and sizes are sealed)

    bool letterKnown = false;
    int64_t letterBytes = 0;
    int64_t letterCharacters = 0;

    std::vector<std::string> problems;  // each makes the file damaged
    std::vector<std::string> notes;     // worth saying, harmless to the viewer

    bool Whole() const { return problems.empty(); }
};

// `viewerImage` and `strongViewerImage` are the viewers this build embeds:
// a head equal to the one of its kind is "this build".
InspectReport InspectFile(BytesRef file, BytesRef viewerImage, BytesRef strongViewerImage = BytesRef());

// The words for a strong file's rejection, as inspect, open and export say it.
std::string DescribeStrongProblem(StrongFileProblem problem);

// Due when the opening moment is not later than `nowUtcSeconds` (this
// computer's clock: only an estimate of what the time server will say).
bool IsDueBy(const InspectReport& report, int64_t nowUtcSeconds);

// kExitOk when whole and due, kExitNotYet when whole and not yet due,
// kExitDamaged otherwise.
int InspectExitCode(const InspectReport& report, int64_t nowUtcSeconds);

struct InspectContext {
    std::string path;          // as given on the command line
    int64_t nowUtcSeconds = 0; // this computer's clock
    bool localKnown = false;   // opensLocal holds the opening moment in local time
    LocalTime opensLocal;
    int exitCode = 0;
};

std::string InspectText(const InspectReport& report, const InspectContext& context);

// Keys, in this order (null where the file does not tell):
//   file                 the path as given
//   size                 the file's size in bytes
//   whole                true when nothing is wrong with the file
//   kind                 "classic", "strong", or null (neither)
//   problems             what makes it damaged or no sealed file (strings)
//   notes                harmless findings, such as bytes after the end (strings)
//   executable           the head is a Windows program
//   viewer               "this build", "unknown viewer build" or null (no head)
//   viewer_size          the head's size in bytes
//   viewer_sha256        the head's SHA-256 (lower-case hex), or null
//   password_set         whether a password is needed (never the password), or null
//   stamp                the opening stamp as stored (UTF-8), or null; strong:
//                        the round's time as the too-early message names it
//   opens_gmt8           the opening moment on the viewer's clock, ISO 8601 with +08:00
//                        (strong: the round's time)
//   opens_utc            the same moment in UTC, ISO 8601 with Z
//   opens_local          the same moment in this computer's time zone, or null
//   round                strong: the drand round the letter is locked to, else null
//   chain_hash           strong: the chain's hash (hex), else null
//   relays               strong: the relays the letter asks, in order, else null
//   recovery             strong: whether the sealer kept a recovery key, which opens the
//                        letter at any time, without drand; else null
//   recovery_recipient   strong: that key's recipient (age1…), named by the file: only the
//                        holder of its identity can show the stanza is for it (open --identity);
//                        else null
//   files                whether the letter carries files beside its words (strong: its tail
//                        says so; a classic letter never does); never their names or sizes,
//                        which are sealed with the words; null for a file that does not read
//   letter_bytes         the letter's size in bytes (GBK), or null
//   letter_characters    the letter's characters, or null
//   now_utc              this computer's clock when inspected, ISO 8601 with Z
//   due_by_this_clock    whether the opening moment has come by this computer's
//                        clock (an estimate: the sealed file asks a time server), or null
//   exit_code            the exit code
std::string InspectJson(const InspectReport& report, const InspectContext& context);

}  // namespace vesperin::cli
