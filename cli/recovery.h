// The recovery key as the command line takes it: the recipient a strong
// letter's recovery stanza is for (--recovery-key), a new key written to a
// file of its own (--new-recovery-key), and the identities that open a
// letter with it (--identity). The rules are letters/recovery.h's; here
// they are worded. Keys are age's X25519 keys, so age itself reads and
// writes them (age-keygen, age -d -i).
#pragma once
#include <cstdint>
#include <string>

#include "cli/command_support.h"
#include "strong/age_x25519.h"

namespace vesperin::cli {

// The recipient of --recovery-key: a key's text (age1…) or the name of a
// key file (a recipient line as age-keygen -y writes it, or an identity
// file). kExitUsage with the reason it is none (a secret key is never
// repeated), kExitUnreadable for a file that cannot be read.
bool RecoveryRecipient(const std::string& given, uint8_t recipient[kX25519Bytes], Failure* failure);

// A new key from the system's random source: its identity and recipient.
bool NewRecoveryIdentity(uint8_t identity[kX25519Bytes], uint8_t recipient[kX25519Bytes], Failure* failure);

// The new key's identity file, its words the core's, written to `path`
// (never replacing a file; readable by its owner only where the system has
// modes); kExitWriteFailed when it is not.
bool WriteRecoveryKeyFile(const std::string& path, const uint8_t identity[kX25519Bytes], Failure* failure);

// The identities of --identity KEYFILE (an identity file, as age-keygen or
// --new-recovery-key writes it); kExitUsage when it is none.
bool ReadIdentities(const std::string& path, IdentityFile* identities, Failure* failure);

}  // namespace vesperin::cli
