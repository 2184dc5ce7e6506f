// The two ends the programs call. Sealing: a letter (UTF-8, and files
// beside it if the sealer adds any), an optional password, a chain, its
// relays, a round and the viewer image become a strong sealed file, checked
// by reading it back. Opening: the file gives its round, chain, relays and
// whether it has a password and files; given a verified signature of that
// round it gives the letter (for a letter with files, their archive:
// strong/letter_archive.h), "wrong password" or "damaged".
#pragma once
#include <cstdint>

#include "runtime/text.h"
#include "strong/age_header.h"
#include "strong/age_scrypt.h"
#include "strong/chain.h"
#include "strong/letter_archive.h"
#include "strong/strong_file.h"

namespace vesperin {

// Random bytes one sealing takes: the outer file key, sigma and nonce, the
// password layer's file key, salt and nonce, and the recovery stanza's
// ephemeral secret.
inline constexpr int32_t kSealRandomBytes = 128;

// Where sealing gets its random bytes: the system (SystemRandom), or a
// stand-in the tests pin.
struct RandomSource {
    bool (*fill)(void* context, uint8_t* bytes, int32_t length);
    void* context;
};
RandomSource SystemRandom();

// The password as it counts: blanks around it (the space and the
// full-width blank U+3000) left out; empty means no password.
BytesRef TrimPassword(BytesRef typed);

struct StrongSealRequest {
    BytesRef letter;
    BytesRef password;         // as typed, UTF-8
    ChainInfo chain;
    int32_t relayCount;        // 1..kMaxRelays
    const BytesRef* relays;
    uint64_t round;
    BytesRef viewerImage;
    // The recovery key's public key (32 bytes), or null: beside the lock, an
    // X25519 stanza wraps the same file key for it, and the tail names it.
    const uint8_t* recoveryKey = nullptr;
    // Resealing: the plain text of an earlier seal's tlock layer when it is a
    // password layer, carried over as it is (no password is needed to
    // reseal); `letter` and `password` are then empty. Empty otherwise.
    BytesRef passwordLayer;
    // Files beside the letter, in this order (each its name, bytes and time;
    // CheckZipName says which names are taken), or none. With files the
    // plain text sealed is their archive, the letter its first entry, dated
    // `letterModified`, and the tail says so; without, the letter alone, as
    // every letter before files were sealed.
    int32_t fileCount = 0;
    const LetterFile* files = nullptr;
    uint32_t letterModified = ZipEntryInfo().modified;
    // Resealing a letter with files and no password: the archive its tlock
    // layer held, carried over as it is; `letter`, `password` and the files
    // are then empty. Empty otherwise.
    BytesRef archive;
    // The password layer's scrypt work factor (log2 N): what age writes.
    // Only tests lower it, to what the sanitizers can afford; outside
    // 1..kScryptMaxLogN sealing fails.
    int32_t passwordWorkFactor = kScryptWriteLogN;
    // Resealing with `passwordLayer`: true when the letter inside it has
    // files (its tail said so). Only the tail tells: the layer cannot be
    // opened without the password.
    bool passwordLayerHasFiles = false;
};

enum class StrongSealProblem {
    kNone,
    kLetterNotUtf8,
    kLetterHasZero,        // a U+0000 character
    kLetterTooLong,
    kPasswordNotUtf8,
    kBadRelays,            // none, more than 8, or one that is not a relay URL
    kBadChain,             // not a proven chain: a hash that does not follow from its values, a key that is not
                           // a point of G2, or a genesis, period or beacon id out of range
    kBadRound,             // round 0, or one whose time lies after kLatestRoundTime
    kBadViewerImage,       // under 64 bytes or no "MZ"
    kBadRecoveryKey,       // not a usable recipient (IsUsableX25519Recipient): small order, or not canonical
    kBadPasswordLayer,     // a layer to carry over (a password layer, a letter's archive) that is none, or
                           // with a letter, password or files beside it
    kNoRandomness,         // the system gave no random bytes: never seal weakly
    kDidNotReadBack,       // the file would not read back as sealed: files the reader would refuse
                           // (StrongSealed::files says which and why), or a file built that does not
};

// Why a letter's files cannot be sealed as given: the reader would refuse
// the letter, so sealing does (kDidNotReadBack).
enum class SealFilesProblem {
    kNone,
    kTooManyFiles,  // more than kLetterMaxFiles
    kTooLarge,      // the letter and its files hold more than kLetterWithFilesMaxBytes
    kBadName,       // a name CheckZipName refuses
    kSameName,      // a name that an earlier file, or the letter's own entry, has to Windows
    kBadTime,       // a time that is no MS-DOS date and time
};

struct StrongSealed {
    StrongSealProblem problem;
    ByteSet file;  // empty unless problem is kNone
    // Why the files were refused, the file at fault (kBadName, kSameName,
    // kBadTime; -1 for the letter's own entry) and why its name is.
    SealFilesProblem files = SealFilesProblem::kNone;
    int32_t badFile = -1;
    ZipNameProblem badName = ZipNameProblem::kNone;
};

StrongSealed SealStrong(const StrongSealRequest& request, RandomSource random);

// A strong sealed file as read, before any beacon: its parts, and the round
// its age file is locked to.
struct StrongLetter {
    StrongFileProblem problem;  // kNone when the file and its lock read whole
    StrongFile file;
    uint64_t round;
    // The key the recovery line names, decoded and checked (ReadStrongLetter
    // alone): a usable recipient, or the file is damaged (kBadRecoveryLine).
    // Named by the file: only the key's holder can show the stanza is its.
    uint8_t recoveryKey[kX25519Bytes];
};
void ReadStrongLetter(BytesRef file, StrongLetter* letter);
// The same for the file a strong viewer heads, which its own build wrote:
// a version 1 tail is not read (kEarlierVersion), which keeps what only
// earlier files need out of the viewer.
void ReadOwnStrongLetter(BytesRef file, StrongLetter* letter);
// Their last step, on a letter whose file is read: its lock (its tlock
// stanza for the tail's chain, and no stanza beside it but the recovery
// key's) and the round, or the problem.
void ReadStrongLock(StrongLetter* letter);

enum class OpenResult {
    kOpened,
    kWrongPassword,
    kDamaged,         // the age file does not open with a good signature: changed, cut or made wrongly
    kTooMuchMemory,   // the password layer asks for more memory than this program can have
    kNotTheKey,       // no X25519 stanza opens with the identities given: not this letter's key
};

struct Opened {
    OpenResult result;
    ByteSet plain;  // empty unless kOpened
};

// An age file opened with the file key one of its stanzas gave: the letter,
// or damage (a MAC or payload that does not authenticate).
Opened OpenAgeFileWithKey(BytesRef file, const AgeHeader& header, const uint8_t fileKey[kAgeFileKeyBytes]);

// The tlock age file's plain text with the round's signature (verified by
// the caller against the chain: see IsGoodBeacon).
Opened OpenTlockAgeFile(BytesRef ageFile, const uint8_t signature[kG1Bytes]);

// True when a tlock layer's plain text is a password layer: an age file
// whose only stanza is scrypt. A bare age file does not say whether its
// letter has one; its plain text does.
bool IsPasswordLayer(BytesRef plain);

// The password layer alone: an age file whose one stanza is scrypt (what
// the tlock layer of a password-sealed letter holds), opened with the
// password as typed, trimmed as sealing trims it.
Opened OpenPasswordLayer(BytesRef inner, BytesRef typedPassword);

// The letter of a file ReadStrongLetter read whole: the tlock layer with
// the signature, then the password layer when the tail says there is one.
Opened OpenStrongLetter(const StrongLetter& letter, const uint8_t signature[kG1Bytes], BytesRef typedPassword);

// After the tlock layer (`outer`) opened some way: the letter, through the
// password layer when the tail says there is one.
Opened ThenThePasswordLayer(const StrongLetter& letter, Opened outer, BytesRef typedPassword);

// An age file's plain text with X25519 identities (`count` of 32 bytes, as
// an identity file gives them), at any time and with no beacon: the
// recovery key's way in. kNotTheKey when none opens an X25519 stanza;
// kDamaged for a header or stanza against age's rules, or a text that does
// not authenticate. `opener`, when given, gets the index of the identity
// that opened it. The rules around it (which key, what follows, what a
// reseal carries) are letters/recovery.h's.
Opened OpenAgeFileWithIdentities(BytesRef ageFile, const uint8_t* identities, int32_t count,
                                 int32_t* opener = nullptr);

// The recovery line of a tail decoded: true with its key when it names a
// usable recipient, or when there is none (the key then zero).
bool ReadRecoveryLine(const StrongTail& tail, uint8_t key[kX25519Bytes]);

}  // namespace vesperin
