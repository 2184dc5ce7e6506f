/*
 * Turns an InspectReport and its InspectContext into aligned text for people or one JSON object
 * for scripts, built through JsonObject. Neither output computes a verdict itself. The caller
 * supplies the exit code and the local opening moment in the context, and "due" is read as
 * exitCode == 0. Both outputs cover only classic-seal fields: file, viewer head, password, opening
 * stamp and letter size.
 */
#include "cli/inspect_output.h"

#include <algorithm>

#include "cli/gbk_text.h"
#include "cli/json.h"

namespace vesperin::cli {
namespace {

const char* ViewerName(ViewerBuild viewer) {
    switch (viewer) {
        case ViewerBuild::kThisBuild: return "this build";
        case ViewerBuild::kUnknown: return "unknown viewer build";
        case ViewerBuild::kNone: break;
    }
    return "none";
}

// Callers must check c.localKnown first, because opensLocal holds nothing meaningful otherwise.
std::string LocalIso(const InspectContext& c) { return IsoText(c.opensLocal.fields, c.opensLocal.offsetSeconds); }

std::string ZoneNote(const LocalTime& local) {
    return local.zone.empty() ? "local time" : "local time, " + local.zone;
}

}  // namespace

// Values start at column 14, and continuation lines are indented by 14 blanks to match. A label
// that is too long for that gets a single blank after its colon.
std::string InspectText(const InspectReport& r, const InspectContext& c) {
    std::string out;
    auto line = [&](const std::string& label, const std::string& value) {
        std::string padded = label + ":";
        padded.resize(std::max<size_t>(padded.size() + 1, 14), ' ');
        out += padded + value + "\n";
    };
    line("File", c.path + " (" + std::to_string(r.fileSize) + " bytes)");
    if (r.Whole()) {
        line("Sealed file", "whole");
    } else {
        line("Sealed file", "DAMAGED or not a sealed file");
        // Problems are listed only under the DAMAGED line, while notes follow in every case.
        for (const std::string& p : r.problems) out += "  - " + p + "\n";
    }
    for (const std::string& n : r.notes) out += "  note: " + n + "\n";
    if (r.viewer == ViewerBuild::kThisBuild) {
        line("Viewer", "this build (" + std::to_string(r.headSize) + " bytes)");
    } else if (r.viewer == ViewerBuild::kUnknown) {
        line("Viewer", std::string("unknown viewer build") + (r.headIsExecutable ? "" : ", not a Windows program") +
                           " (" + std::to_string(r.headSize) + " bytes, SHA-256 " + r.headSha256 + ")");
    }
    if (r.opensKnown) {
        line("Opens", GbkToUtf8(r.stampGbk) + "  (the stamp, as the too-early message shows it)");
        out += std::string(14, ' ') + IsoText(r.opensViewerClock, kViewerClockOffsetSeconds) +
               "  on the viewer's clock (GMT+8, from a time server)\n";
        if (c.localKnown) out += std::string(14, ' ') + LocalIso(c) + "  " + ZoneNote(c.opensLocal) + "\n";
    }
    if (r.passwordKnown) line("Password", r.passwordSet ? "set" : "none");
    if (r.letterKnown) {
        line("Letter", std::to_string(r.letterBytes) + " bytes, " + std::to_string(r.letterCharacters) + " characters");
    }
    // A damaged file gets no "Due now" line, since its exit code reports damage rather than
    // timing.
    if (r.Whole()) {
        const bool due = c.exitCode == 0;
        line("Due now", std::string(due ? "yes" : "not yet") +
                            " by this computer's clock (only an estimate: the sealed file asks a time server)");
    }
    return out;
}

// Keys are added in the order the header documents, and AddNull stands in for any value the report
// lacks, so every key appears in every output.
std::string InspectJson(const InspectReport& r, const InspectContext& c) {
    JsonObject o;
    o.Add("file", c.path).Add("size", r.fileSize).Add("whole", r.Whole());
    o.Add("problems", r.problems).Add("notes", r.notes);
    o.Add("executable", r.headIsExecutable);
    if (r.viewer == ViewerBuild::kNone) {
        o.AddNull("viewer");
    } else {
        o.Add("viewer", ViewerName(r.viewer));
    }
    o.Add("viewer_size", r.headSize);
    if (r.headSha256.empty()) {
        o.AddNull("viewer_sha256");
    } else {
        o.Add("viewer_sha256", r.headSha256);
    }
    if (r.passwordKnown) {
        o.Add("password_set", r.passwordSet);
    } else {
        o.AddNull("password_set");
    }
    if (r.opensKnown) {
        o.Add("stamp", GbkToUtf8(r.stampGbk));
        o.Add("opens_gmt8", IsoText(r.opensViewerClock, kViewerClockOffsetSeconds));
        o.Add("opens_utc", IsoText(CivilFromSeconds(r.opensUtcSeconds), 0, true));
        if (c.localKnown) {
            o.Add("opens_local", LocalIso(c));
        } else {
            o.AddNull("opens_local");
        }
    } else {
        // The four time keys depend on the stamp converting, so they become null together when it
        // does not.
        o.AddNull("stamp").AddNull("opens_gmt8").AddNull("opens_utc").AddNull("opens_local");
    }
    if (r.letterKnown) {
        o.Add("letter_bytes", r.letterBytes).Add("letter_characters", r.letterCharacters);
    } else {
        o.AddNull("letter_bytes").AddNull("letter_characters");
    }
    o.Add("now_utc", IsoText(CivilFromSeconds(c.nowUtcSeconds), 0, true));
    if (r.Whole()) {
        o.Add("due_by_this_clock", c.exitCode == 0);
    } else {
        o.AddNull("due_by_this_clock");
    }
    o.Add("exit_code", int64_t{c.exitCode});
    return o.Text();
}

}  // namespace vesperin::cli
