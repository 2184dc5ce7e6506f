// The recovery key as the command line takes it: the recipient a strong
// letter's recovery stanza is for (--recovery-key), a new key written to a
// file of its own (--new-recovery-key), and the identities that open a
// letter with it (--identity). Keys are age's X25519 keys, so age itself
// reads and writes them (age-keygen, age -d -i).
#pragma once
#include <cstdint>
#include <string>

#include "cli/command_support.h"
#include "strong/age_x25519.h"

namespace vesperin::cli {

// The recipient of --recovery-key: an "age1…" text, or a file holding one
// key, as age-keygen writes it: a recipient line ("age-keygen -y"), an
// identity file with its "# public key: age1…" line, or an identity alone
// (its recipient is worked out). kExitUsage for a text that is none, a file
// with no key or with two different ones.
bool RecoveryRecipient(const std::string& given, uint8_t recipient[kX25519Bytes], Failure* failure);

// A new recovery key: its identity file written to `path` (never replacing a
// file; readable by its owner only where the system has modes), with
// comments that say what it is and how it opens a letter; the recipient
// given back for the seal.
bool NewRecoveryKey(const std::string& path, uint8_t recipient[kX25519Bytes], Failure* failure);

// The identities of --identity KEYFILE (an identity file, as age-keygen or
// --new-recovery-key writes it); kExitUsage when it is none.
bool ReadIdentities(const std::string& path, IdentityFile* identities, Failure* failure);

}  // namespace vesperin::cli
