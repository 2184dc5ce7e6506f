// The builder's recovery key: one age identity file beside the builder
// (kRecoveryKeyFileName), to which every strong letter sealed there with a
// recovery key is sealed too. Made by the first such seal; never replaced,
// since it may be the only way into letters sealed before.
#pragma once
#include <cstdint>

#include "runtime/text.h"
#include "strong/x25519.h"

namespace vesperin {

// Its name says what to do with it, to someone who reads nothing else.
inline constexpr char kRecoveryKeyFileName[] = "恢复密钥_自己保管_不要交给收信人.txt";

// The key to seal to. A new key's file is written only once the letter is
// sealed (KeepNewRecoveryKey); until then the file's bytes, which hold the
// secret, stay here and are wiped when it goes.
struct RecoveryKey {
    uint8_t recipient[kX25519Bytes] = {};
    bool isNew = false;
    ByteSet newFile;

    RecoveryKey() = default;
    RecoveryKey(const RecoveryKey&) = delete;
    RecoveryKey& operator=(const RecoveryKey&) = delete;
    ~RecoveryKey();
};

// The key in the file beside the builder when there is one, else a new
// key from the system's generator. False after saying why not: a file
// there that cannot be read or holds no key is named and left as it is.
bool FindOrMakeRecoveryKey(RecoveryKey* key);

// Writes a new key's file beside the builder, never over an existing one;
// true at once for a key that was found. False after saying why not.
bool KeepNewRecoveryKey(RecoveryKey* key);

}  // namespace vesperin
