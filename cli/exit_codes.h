// The exit codes of the commands, documented in --help and docs/command-line.md.
#pragma once

namespace vesperin::cli {

enum ExitCode : int {
    kExitOk = 0,            // sealed, opened, exported; inspect: whole and already due by this computer's clock
    kExitNotYet = 1,        // open: the moment has not come; inspect: whole, not yet due by this computer's clock
    kExitUsage = 2,         // bad command line or option value (date, offset, options together, chain info)
    kExitDamaged = 3,       // inspect, open, export: not a sealed file, or a damaged one
    kExitUnreadable = 4,    // an input file is missing, a folder or cannot be read
    kExitRefused = 5,       // seal: the letter or password cannot be sealed as given
    kExitWriteFailed = 6,   // seal, open, export: the output file could not be written
    kExitNoTimeSource = 7,  // open: no relay gave a good beacon, or the time server gave no time
    kExitWrongPassword = 8, // open: the password is not the letter's
    kExitNotTheKey = 9,     // open, reseal: the recovery key does not open this letter (nothing of it is printed)
};

}  // namespace vesperin::cli
