// The age v1 header (age-encryption.org/v1): the version line, recipient
// stanzas ("-> type args..." and a base64 body in lines of 64 columns, the
// last one short) and the MAC line ("--- " and the base64 HMAC), read
// strictly and written the one way the format allows. The stanzas the core
// writes are built here one way: a line of a type and its arguments, and a
// body. strong/age_file.h joins a header and its payload.
#pragma once
#include <cstdint>

#include "runtime/text.h"

namespace vesperin {

inline constexpr int32_t kAgeFileKeyBytes = 16;
inline constexpr int32_t kAgeMaxStanzas = 16;
inline constexpr int32_t kAgeMaxArguments = 8;  // the type included
// The largest stanza body read (a limit of ours). The bodies age's
// recipients write are small: 32 bytes for X25519 and scrypt, 128 for
// tlock, 512 for the largest SSH RSA key; 16 KiB leaves room for any
// plugin's and keeps a header of 16 stanzas within 256 KiB.
inline constexpr int32_t kAgeMaxBodyBytes = 16 * 1024;

enum class AgeHeaderProblem {
    kNone,
    kNotAgeVersion1,     // the first line is not "age-encryption.org/v1"
    kBadStanzaLine,      // a line that is neither "-> ..." nor "--- ..."
    kBadArgument,        // an empty argument, or a character outside 33..126
    kBadBody,            // a body line that is not canonical base64, too long, or no short last line
    kBodyTooLarge,       // a body of more than kAgeMaxBodyBytes (a limit of ours)
    kBadMacLine,         // "---" not followed by exactly one base64 MAC of 32 bytes
    kCutShort,           // the header ends before its MAC line
    kTooManyStanzas,     // more than kAgeMaxStanzas (a limit of ours)
    kTooManyArguments,   // more than kAgeMaxArguments (a limit of ours)
};

struct AgeStanza {
    int32_t argumentCount;                  // the type is argument 0
    BytesRef arguments[kAgeMaxArguments];   // views into the file
    ByteSet body;
};

struct AgeHeader {
    AgeHeaderProblem problem;
    int32_t stanzaCount;
    AgeStanza stanzas[kAgeMaxStanzas];
    uint8_t mac[32];
    int32_t macInputLength;  // the header up to and including "---": what the MAC covers
    int32_t payloadStart;    // where the payload (its nonce first) begins, 0-based
};

// Reads the header at the start of `file` into `header` (views into `file`,
// which must outlive it). The file's bytes after the header are not looked at.
void ReadAgeHeader(BytesRef file, AgeHeader* header);

// True when the file starts as an age file of any version ("age-encryption.org/"),
// and when it starts with version 1's line, the only one read here.
bool StartsAsAgeFile(BytesRef file);
bool IsAgeVersion1(BytesRef file);

// True when the stanza's type is `type` exactly.
bool IsStanzaType(const AgeStanza& stanza, const char* type);

// True when the header's MAC is the one under the file key: HMAC-SHA-256
// keyed with HKDF(file key, salt "", "header") over the header through
// "---", compared in constant time.
bool AgeHeaderMacMatches(const AgeHeader& header, BytesRef file, const uint8_t fileKey[kAgeFileKeyBytes]);

// ---- Writing ----

// The longest stanza line the core writes: "tlock", a round of up to 20
// digits and a chain hash of 64 hex digits, with a space before each.
inline constexpr int32_t kAgeStanzaLineMaxBytes = 5 + 1 + 20 + 1 + 64;
// The largest stanza body the core writes: tlock's.
inline constexpr int32_t kAgeWrittenBodyMaxBytes = 128;

// A stanza's line as it stands after "-> ", built the one way every
// recipient of ours builds it: its type, then each argument after one
// space, in the encodings of strong/encoding.h. The caller keeps within
// kAgeStanzaLineMaxBytes (each recipient's longest line is a constant).
struct AgeStanzaLine {
    uint8_t text[kAgeStanzaLineMaxBytes];
    int32_t length;
};
void StartStanzaLine(AgeStanzaLine* line, const char* type);
void AddDecimalArgument(AgeStanzaLine* line, uint64_t value);
void AddBase64Argument(AgeStanzaLine* line, BytesRef bytes);  // unpadded
void AddHexArgument(AgeStanzaLine* line, BytesRef bytes);     // lower case

// A stanza as a recipient's wrap makes it (strong/tlock.h, age_scrypt.h,
// age_x25519.h): the file key wrapped for one recipient.
struct WrappedStanza {
    AgeStanzaLine line;
    uint8_t body[kAgeWrittenBodyMaxBytes];
    int32_t bodyLength;
};

// A stanza to write, as views: a wrapped one, or any line and body.
struct AgeStanzaToWrite {
    BytesRef line;  // the type and arguments after "-> ", one space between each
    BytesRef body;
    AgeStanzaToWrite(BytesRef stanzaLine, BytesRef stanzaBody) : line(stanzaLine), body(stanzaBody) {}
    AgeStanzaToWrite(const WrappedStanza& s)  // NOLINT: a wrapped stanza converts implicitly
        : line(s.line.text, s.line.length), body(s.body, s.bodyLength) {}
};

// The header of 1..kAgeMaxStanzas stanzas, in their order, and its MAC
// under the file key they wrap; empty for another count.
ByteSet WriteAgeHeader(const AgeStanzaToWrite* stanzas, int32_t count, const uint8_t fileKey[kAgeFileKeyBytes]);

}  // namespace vesperin
