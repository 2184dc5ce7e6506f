// A bare age letter: an age file locked to a drand round by its tlock
// stanza, binary or armored, as `vesperin export`, drand's tools and
// tlock-js write it. It names its round and chain hash but no relay and no
// chain values; whether a password layer is inside shows once it is open.
// Other tools may add other stanzas beside the lock: each opens the letter
// without drand for whoever holds its key, so the readers name them.
#pragma once
#include <cstdint>

#include "runtime/text.h"
#include "strong/chain.h"
#include "strong/tlock.h"

namespace vesperin {

enum class AgeLetterProblem {
    kNone,
    kBadArmor,       // armored, but the armor does not read
    kOtherVersion,   // an age file of another version than v1
    kBadHeader,      // the header does not read
    kNotTimelocked,  // a whole age file, but for a key or password: no one good tlock stanza
};

struct AgeLetter {
    AgeLetterProblem problem;
    ByteSet binary;      // the age file, armor taken off
    uint64_t round;
    uint8_t chainHash[kChainHashBytes];
    OtherStanzas others; // beside the lock; views into `binary`
};

void ReadAgeLetter(BytesRef file, AgeLetter* letter);

// The chain the letter is locked to, among those the reader knows: drand's
// quicknet, or `given` (a chain the person named, proven: see
// IsProvenChain) when its hash is the lock's. False when neither is.
bool ChainOfAgeLetter(const AgeLetter& letter, const ChainInfo* given, ChainInfo* chain);

}  // namespace vesperin
