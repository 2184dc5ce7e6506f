// The strong sealed file: the strong viewer's image, a binary tlock age
// file of the letter, the tail (UTF-8 lines, each ending in LF):
//   vesperin-strong 2      (3 for a letter with files)
//   scheme bls-unchained-g1-rfc9380
//   chain <64 hex digits>
//   public-key <192 hex digits>
//   genesis <seconds since 1970>
//   period <seconds, 1..3600>
//   group-hash <64 hex digits>
//   beacon-id <1..64 printable ASCII bytes>
//   password none|scrypt
//   files zip              (only in version 3, and there always: the letter
//                          has files, and its plain text is their archive)
//   recovery <age1…>       (only when the sealer kept a recovery key)
//   relay <url>            (1 to 8 of them, in the order they are asked)
// and a 16-byte footer: the age file's length and the tail's (uint32
// little-endian each), then "VSPSTRG1". Read from the end; nothing is found
// by searching, so the viewer's own bytes never matter.
//
// The chain's hash must follow from its values (ChainHashOf). Version 1
// tails, written before the group hash and beacon id were carried, lack
// what that proof needs: one is read only when its values are exactly
// quicknet's, the one chain those writers sealed to by default; any other
// version 1 chain is refused, since nothing proves it.
//
// A letter with files gets version 3, and a letter without keeps version 2,
// byte for byte as before: a reader from before files were sealed says that
// a newer Vesperin made the file, not that it is damaged, and no reader ever
// tells a letter's form from its decrypted bytes.
#pragma once
#include <cstdint>

#include "runtime/text.h"
#include "strong/age_x25519.h"
#include "strong/chain.h"

namespace vesperin {

inline constexpr int32_t kStrongFooterBytes = 16;
inline constexpr int32_t kMinViewerImageBytes = 64;
inline constexpr int32_t kMaxRelays = 8;
inline constexpr int32_t kMaxRelayBytes = 200;

// The recovery line names the recipient (kX25519RecipientChars long) of the
// file's one X25519 stanza, the key its sealer kept: that key opens the
// letter at any time. Only its holder can prove the stanza is for it; a
// reader checks that the line and the stanza come together, and those that
// show the key (ReadStrongLetter) that it decodes to a usable recipient.

struct StrongTail {
    ChainInfo chain;
    bool password;               // "password scrypt"
    bool files;                  // "files zip" (version 3): the plain text is a letter's archive
    BytesRef recovery;           // "recovery <age1…>": the recipient as written; empty without one
    int32_t relayCount;          // 1..kMaxRelays
    BytesRef relays[kMaxRelays];
};

enum class StrongFileProblem {
    kNone,
    kNoFooter,          // shorter than the footer, or no "VSPSTRG1" at the end
    kLengthsDoNotFit,   // the lengths overlap, run past the file's start or are zero
    kNoViewerImage,     // less than 64 bytes before the age file, or no "MZ" at its start
    kNewerVersion,      // "vesperin-strong N" with a number this build does not know
    kNotStrongTail,     // the first line is not "vesperin-strong N"
    kOtherScheme,
    kBadChainHash,
    kBadPublicKey,      // not 192 hex digits, or not a point of G2
    kBadGenesis,        // not 1..kLatestRoundTime
    kBadPeriod,
    kBadGroupHash,
    kBadBeaconId,
    kChainNotProven,    // the chain hash does not follow from the values, or a version 1 tail of another chain than quicknet
    kEarlierVersion,    // a version 1 tail, read but not yet believed (see BelieveEarlierVersion)
    kBadPasswordLine,
    kBadRecoveryLine,   // a recovery line that is not one age1… recipient (ReadStrongLetter: one that
                        // does not decode, or names a key no identity could open with)
    kNoRelay,
    kBadRelay,
    kTooManyRelays,
    kUnknownLine,       // a line where none or another belongs (a version 3 tail without "files zip"
                        // after its password line, or with another value there; a version 2 tail with
                        // it), or a last line without LF
    kBadLock,           // the age file's header does not read, or has no good tlock stanza for the tail's chain
    kOtherStanzas,      // the age file holds stanzas a strong sealed file never has (beside the
                        // tlock one, only an X25519 stanza, and only with a recovery line)
    kRoundTooLate,      // the round's time lies after kLatestRoundTime
};

struct StrongFile {
    StrongFileProblem problem;
    BytesRef viewerImage;  // views into the file
    BytesRef ageFile;
    StrongTail tail;
};

// Reads the file and proves its chain. A version 1 tail reads with
// kEarlierVersion: its chain is believed only by BelieveEarlierVersion.
void ReadStrongFile(BytesRef file, StrongFile* strong);

// True when the file ends in the strong footer's magic: it is meant as a
// strong sealed file, whole or not.
bool HasStrongFooter(BytesRef file);

// A version 1 tail's chain, believed when its values are exactly quicknet's
// (kNone) and refused otherwise (kChainNotProven); any other file is left
// as it is. For the readers of files from elsewhere; a viewer reads only
// the file it heads, which its own build wrote, and so never needs it.
void BelieveEarlierVersion(StrongFile* strong);

// True for a relay URL the tail may hold: "http://" or "https://", a host,
// an optional port and path, printable ASCII without blanks (no query,
// fragment or user part), at most 200 bytes, no trailing slash.
bool IsRelayUrl(BytesRef url);

// The whole file; empty when the tail would not read back (a relay that is
// not a relay URL, a count outside 1..8, a chain that is not proven).
ByteSet AssembleStrongFile(BytesRef viewerImage, BytesRef ageFile, const StrongTail& tail);

// The same with the age file's room left (zeros) for the caller to fill:
// `ageLength` bytes from viewerImage.n on. Sealing writes the letter's age
// file straight into the sealed file, holding no other copy of it.
ByteSet AssembleStrongFileAround(BytesRef viewerImage, int32_t ageLength, const StrongTail& tail);

}  // namespace vesperin
