// The builder's recovery key: one age identity file beside the builder
// (the letters layer names it and writes its words: KeyFileName,
// NewKeyFile), to which every strong letter sealed there with a recovery
// key is sealed too. Made by the first such seal; never replaced, since it
// may be the only way into letters sealed before.
//
// A key file the sealer did not make here is never taken silently: a
// folder passed on whole, or a download, may bring someone else's key, and
// every letter sealed to it would open for that person at once. So a key
// file's key is used without asking only when this Windows user made or
// accepted it (builder/known_keys.h says where that is kept and why);
// otherwise its recipient is shown and the sealer asked first.
#pragma once
#include <windows.h>

#include <cstdint>

#include "runtime/text.h"
#include "strong/x25519.h"

namespace vesperin {

// The key file's name, as the builder's messages show it (GBK).
Text RecoveryKeyFileName();

// The key to seal to. A new key's file is written only once the letter is
// sealed (KeepNewRecoveryKey); until then the file's bytes, which hold the
// secret, stay here and are wiped when it goes.
struct RecoveryKey {
    uint8_t recipient[kX25519Bytes] = {};
    bool isNew = false;    // made for this seal, its file not there before
    bool written = false;  // a new key's file now lies beside the builder
    ByteSet newFile;

    RecoveryKey() = default;
    RecoveryKey(const RecoveryKey&) = delete;
    RecoveryKey& operator=(const RecoveryKey&) = delete;
    ~RecoveryKey();
};

// The key in the file beside the builder when there is one, read by the
// letters layer: at once when this Windows user made or accepted it, else
// only when the user accepts it now, asked over `owner` with its recipient
// shown. Without a file there, a new key from the system's generator.
// False after saying why not (a file that cannot be read or gives no key is
// named and left as it is), or when the user does not take a key they did
// not make: nothing is written then and the file is left alone.
bool FindOrMakeRecoveryKey(HWND owner, RecoveryKey* key);

// Writes a new key's file beside the builder, never over an existing one,
// and remembers its key as made here; true at once for a key that was
// found. False after saying why not.
bool KeepNewRecoveryKey(RecoveryKey* key);

}  // namespace vesperin
