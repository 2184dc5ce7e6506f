// The recovery keys this Windows user made or accepted in the builder,
// remembered in the user's registry (under HKEY_CURRENT_USER, the key
// Software\Vesperin\Recovery keys), never in the builder's folder: a key
// file in the folder is only taken without asking when its key is one of
// these.
//
// Why the registry, and not the keys themselves moved out of the folder:
// the key file stays where its sealer looks for it, beside the builder and
// the sealed files, as the notice, the read-me and the message after
// sealing say, and it goes wherever the sealer copies the folder, while a
// profile folder would hide the one file that opens the letters and lose it
// with the Windows account. What a folder must not carry to someone else is
// the sealer's trust in its key, and that is what is kept here, per Windows
// user. Only public keys (age1…) are written: nothing here opens a letter.
#pragma once
#include <cstdint>

#include "strong/x25519.h"

namespace vesperin {

enum class KeyOrigin {
    kMade,      // a key this user's builder made and wrote
    kAccepted,  // a key file found beside the builder that this user said is theirs
};

// True when this Windows user made or accepted the key.
bool IsKnownRecoveryKey(const uint8_t recipient[kX25519Bytes]);

// Remembers the key for this Windows user; false when the registry would
// not take it (the key is then asked about again next time, which is safe).
bool RememberRecoveryKey(const uint8_t recipient[kX25519Bytes], KeyOrigin origin);

}  // namespace vesperin
