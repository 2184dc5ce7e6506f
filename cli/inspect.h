// What `vesperin inspect` finds in a file: a pure function of the file's
// bytes and the viewer image this build embeds. It reads the file exactly as
// the viewer reads itself (the core's reading rules) and then checks that
// every part has the form the builder writes. The letter and the password
// are never part of the report.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/civil.h"
#include "runtime/text.h"

namespace vesperin::cli {

enum class ViewerBuild {
    kNone,      // the file has no head before the payload
    kThisBuild, // the head is exactly the viewer this vesperin embeds
    kUnknown,   // some other head: an older or newer viewer, or something else
};

struct InspectReport {
    int64_t fileSize = 0;
    // The head: the bytes before the first "@AAA" (the whole file without one).
    int64_t headSize = 0;
    bool headIsExecutable = false;
    ViewerBuild viewer = ViewerBuild::kNone;
    std::string headSha256;

    bool passwordKnown = false;  // the header could be read
    bool passwordSet = false;    // a stored password other than the no-password mark

    bool opensKnown = false;     // the stamp converts
    std::string stampGbk;        // as stored; only when it converts
    CivilTime opensViewerClock;  // the stamp's moment on the viewer's clock (GMT+8)
    int64_t opensUtcSeconds = 0; // the same moment, seconds since 1970 UTC

    bool letterKnown = false;
    int64_t letterBytes = 0;
    int64_t letterCharacters = 0;

    std::vector<std::string> problems;  // each makes the file damaged
    std::vector<std::string> notes;     // worth saying, harmless to the viewer

    bool Whole() const { return problems.empty(); }
};

InspectReport InspectSealedFile(BytesRef file, BytesRef viewerImage);

// Due when the opening moment is not later than `nowUtcSeconds` (this
// computer's clock: only an estimate of what the time server will say).
bool IsDueBy(const InspectReport& report, int64_t nowUtcSeconds);

// kExitOk when whole and due, kExitNotYet when whole and not yet due,
// kExitDamaged otherwise.
int InspectExitCode(const InspectReport& report, int64_t nowUtcSeconds);

// True when `cipher` has the form the cipher writes: 4 salt characters, then
// pairs of upper-case hex digits.
bool IsWrittenCipher(BytesRef cipher);

// True for the head of a Windows executable: "MZ" and, where its header
// points, "PE\0\0".
bool IsWindowsExecutable(BytesRef head);

}  // namespace vesperin::cli
