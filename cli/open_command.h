// `vesperin open` and `vesperin export`. open takes a strong sealed file
// (its round's beacon from the relays), a bare tlock age file (binary or
// armored; the relays and chain from the command line) or a classic sealed
// file (the time from a time server, as its viewer takes it), and gives the
// letter only once it opens. export cuts a strong sealed file's age file
// out, byte for byte, for drand's own tools.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/command_support.h"
#include "cli/http.h"
#include "letters/age_letter.h"
#include "letters/recovery.h"
#include "strong/age_x25519.h"
#include "strong/strong_seal.h"

namespace vesperin::cli {

struct OpenOptions {
    std::string file;
    std::vector<std::string> relays;  // asked before those the file names
    std::string chainInfo;
    PasswordSource password;
    std::string output;      // empty: standard output
    std::string timeServer;  // empty: the classic viewer's own
    std::string identity;    // --identity: the recovery key's file; opens at once, asking no relay
    std::string filesDir;    // --files: where a letter's files are saved; empty: the words alone
};

// What opening needs from outside: the HTTP client and a monotonic clock in
// milliseconds (both stand-ins in tests).
struct OpenWorld {
    WebGetter get;
    std::function<int64_t()> nowMs;
};

int RunOpen(const OpenOptions& options, const OpenWorld& world, Failure* failure);

// The chain of --chain-info FILE, a drand relay's /info JSON: kExitUsage
// for one the core refuses, kExitUnreadable for a file that cannot be read.
bool ReadChainOption(const std::string& path, ChainInfo* chain, Failure* failure);

// A strong sealed file or an age file as read, and what the recovery key
// opened of it (letters/recovery.h: the layer, whether a password layer
// follows, the key that opened it). Views into the file's bytes, which must
// outlive it.
struct KeyOpening {
    bool strong = false;     // a strong sealed file; else a bare age file
    StrongLetter letter{};   // the strong file as read
    AgeLetter age{};         // the bare age file as read (armor off)
    KeyOpened opened;
};

// Opens `bytes` with the identities of `keyName`: kExitOk, or the failure
// (kExitNotTheKey when the key opens nothing, kExitDamaged, kExitUsage for
// a classic file).
int OpenWithKey(const std::string& bytes, const IdentityFile& identities, const std::string& keyName,
                KeyOpening* opening, Failure* failure);

struct ExportOptions {
    std::string file;
    std::string output;
};

int RunExport(const ExportOptions& options, Failure* failure);

}  // namespace vesperin::cli
