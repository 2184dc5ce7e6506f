// age's X25519 recipient (age-encryption.org/v1), as age writes and reads
// it: the stanza "-> X25519 <ephemeral share>" whose body is the file key
// sealed with ChaCha20-Poly1305 (zero nonce) under HKDF-SHA-256(ikm = the
// shared secret, salt = share || recipient, info =
// "age-encryption.org/v1/X25519"); and its keys: the recipient "age1…"
// (Bech32, lower case), the identity "AGE-SECRET-KEY-1…" (Bech32, upper
// case) and the identity file age-keygen writes.
//
// Randomness comes from the caller, as for the other recipients: the core
// never asks the system itself.
#pragma once
#include <cstdint>

#include "runtime/text.h"
#include "strong/age_header.h"
#include "strong/x25519.h"

namespace vesperin {

inline constexpr int32_t kX25519StanzaBodyBytes = kAgeFileKeyBytes + 16;  // the file key and its tag
inline constexpr int32_t kX25519StanzaLineBytes = 7 + 43;                 // "X25519 " and the share in base64

// Wraps the file key for `recipient` (its public key) with the ephemeral
// secret, 32 random bytes the caller draws for this stanza alone and wipes:
// the stanza "X25519 <share>". False, with nothing written, when the
// recipient is a point of small order: the shared secret would be zero and
// the wrap key anyone's.
bool WrapX25519(const uint8_t recipient[kX25519Bytes], const uint8_t fileKey[kAgeFileKeyBytes],
                const uint8_t ephemeralSecret[kX25519Bytes], WrappedStanza* stanza);

enum class X25519Unwrap {
    kFileKey,    // the identity opened a stanza: the file key is written
    kNotMine,    // no X25519 stanza opens with the identity (another's, or other kinds only)
    kMalformed,  // an X25519 stanza against age's rules: argument count, share, body length,
                 // or a share that makes the shared secret zero; the file is refused
};

// True for a stanza of the X25519 recipient's shape: its type, one share of
// 43 base64 characters, a body of kX25519StanzaBodyBytes. What a reader
// without the key can check (the strong file's recovery stanza); here, so
// that a reader takes in nothing else of this file.
inline bool IsX25519Stanza(const AgeStanza& stanza) {
    return IsStanzaType(stanza, "X25519") && stanza.argumentCount == 2 && stanza.arguments[1].n == 43 &&
           stanza.body.Length() == kX25519StanzaBodyBytes;
}

// One stanza and one identity: a stanza of another type is kNotMine.
X25519Unwrap UnwrapX25519Stanza(const AgeStanza& stanza, const uint8_t identity[kX25519Bytes],
                                uint8_t fileKey[kAgeFileKeyBytes]);

// A header and `count` identities (count * 32 bytes, as an identity file
// gives them), in age's order: each identity in turn tries every stanza;
// the first that opens gives the file key (and, when `opener` is given, its
// index in `identities`), the first malformed X25519 stanza met refuses the
// file. A header that did not read is kMalformed.
X25519Unwrap UnwrapX25519(const AgeHeader& header, const uint8_t* identities, int32_t count,
                          uint8_t fileKey[kAgeFileKeyBytes], int32_t* opener = nullptr);

// ---- Keys ----

// Whether a public key can be a recipient at all, checked once here for
// every sealer. Refused: a point of small order, whose shared secret is zero
// with every scalar, so that its stanza's wrap key would be anyone's; and a
// key not written canonically (bit 255 set, or a value of p or more), which
// X25519 reduces while HKDF's salt takes the bytes as written, so that the
// key's own identity, whose public key is always canonical, could never
// unwrap the stanza.
bool IsUsableX25519Recipient(const uint8_t recipient[kX25519Bytes]);

inline constexpr int32_t kX25519RecipientChars = 62;  // "age1", 52 data and 6 checksum characters
inline constexpr int32_t kX25519IdentityChars = 74;   // "AGE-SECRET-KEY-1", 52 and 6

// The recipient "age1…" of a public key, and of an identity.
Text X25519RecipientText(const uint8_t recipient[kX25519Bytes]);
Text X25519RecipientOfIdentity(const uint8_t identity[kX25519Bytes]);

// The public key of a recipient "age1…"; false for anything else (upper
// case, another HRP, a bad checksum, not 32 bytes).
bool ReadX25519Recipient(BytesRef text, uint8_t recipient[kX25519Bytes]);

// An identity file holds far less: age-keygen writes under 200 bytes for
// one identity. This bound keeps hundreds of identities with their comments
// and refuses at once a large file picked by mistake (a letter, a picture).
inline constexpr int32_t kIdentityFileMaxBytes = 64 * 1024;

enum class IdentityFileProblem {
    kNone,
    kTooLarge,    // over kIdentityFileMaxBytes
    kBadLine,     // a line that is neither blank, a "#" comment nor an identity
                  // (another kind of key, text that is not an identity file)
    kBadKey,      // a line that starts as an X25519 identity but does not decode to
                  // one: a bad checksum, lower or mixed case, a wrong length
    kNoIdentity,  // only comments and blank lines
};

// The identities of a file, wiped when it goes.
struct IdentityFile {
    IdentityFileProblem problem = IdentityFileProblem::kNone;
    int32_t line = 0;     // the 1-based line of kBadLine or kBadKey
    int32_t count = 0;
    ByteSet identities;   // count * 32 bytes, in the file's order

    IdentityFile() = default;
    IdentityFile(const IdentityFile&) = delete;
    IdentityFile& operator=(const IdentityFile&) = delete;
    ~IdentityFile();
};

// Reads an identity file as age does: lines end in LF or CR LF (the last
// may end without either); blank lines and lines starting with "#" are
// skipped; every other line must be an identity "AGE-SECRET-KEY-1…". One
// pass over the file.
void ReadIdentityFile(BytesRef file, IdentityFile* result);

// An identity file as age-keygen lays it out: each of `comments` (UTF-8,
// from the caller: the time it was made, a word to its keeper) as a line
// "# …", then "# public key: age1…", then the identity, each line ending in
// LF. Empty when a comment holds a line break or a zero byte, or when the
// file would be over kIdentityFileMaxBytes. The file holds the secret: the
// caller wipes it when done.
ByteSet WriteIdentityFile(const uint8_t identity[kX25519Bytes], const BytesRef* comments, int32_t commentCount);

}  // namespace vesperin
