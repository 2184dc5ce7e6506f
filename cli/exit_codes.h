// The exit codes of both commands, documented in --help and the README.
#pragma once

namespace vesperin::cli {

enum ExitCode : int {
    kExitOk = 0,            // sealed; inspect: whole and already due by this computer's clock
    kExitNotYet = 1,        // inspect: whole, not yet due by this computer's clock
    kExitUsage = 2,         // bad command line or option value (date, offset, options together)
    kExitDamaged = 3,       // inspect: not a sealed file, or a damaged one
    kExitUnreadable = 4,    // an input file is missing, a folder or cannot be read
    kExitRefused = 5,       // seal: the letter or password cannot be sealed as given
    kExitWriteFailed = 6,   // seal: the sealed file could not be written
};

}  // namespace vesperin::cli
