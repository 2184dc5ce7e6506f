// `vesperin inspect` output: readable text, or one JSON object for scripts.
#pragma once
#include <cstdint>
#include <string>

#include "cli/inspect.h"
#include "cli/local_time.h"

namespace vesperin::cli {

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
//   problems             what makes it damaged or no sealed file (strings)
//   notes                harmless findings, such as bytes after the end (strings)
//   executable           the head is a Windows program
//   viewer               "this build", "unknown viewer build" or null (no head)
//   viewer_size          the head's size in bytes
//   viewer_sha256        the head's SHA-256 (lower-case hex), or null
//   password_set         whether a password is needed (never the password), or null
//   stamp                the opening stamp as stored (UTF-8), or null
//   opens_gmt8           the opening moment on the viewer's clock, ISO 8601 with +08:00
//   opens_utc            the same moment in UTC, ISO 8601 with Z
//   opens_local          the same moment in this computer's time zone, or null
//   letter_bytes         the letter's size in bytes (GBK), or null
//   letter_characters    the letter's characters, or null
//   now_utc              this computer's clock when inspected, ISO 8601 with Z
//   due_by_this_clock    whether the opening moment has come by this computer's
//                        clock (an estimate: the sealed file asks a time server), or null
//   exit_code            the exit code
std::string InspectJson(const InspectReport& report, const InspectContext& context);

}  // namespace vesperin::cli
