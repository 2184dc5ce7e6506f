// The recovery key's rules, in one home for every front end (the builder,
// the command line, the page's core): whether a strong seal keeps a key by
// default, what a recipient or key file given for sealing is and exactly why
// one is refused, which key opened a letter and whether a password layer
// follows, what a reseal carries over, and the name and words of a new key's
// file. The front ends bring the files and their own words; they never
// decide these again.
//
// The key is an age X25519 key (strong/age_x25519.h): beside a strong
// letter's lock one X25519 stanza wraps the same file key for it, so its
// holder opens the letter at any time, with Vesperin or with age -d -i,
// whether drand still runs or not.
#pragma once
#include <cstdint>

#include "letters/age_letter.h"
#include "runtime/text.h"
#include "strong/age_x25519.h"
#include "strong/strong_seal.h"

namespace vesperin {

// ---- The default ----

enum class SealingFront { kBuilder, kCommandLine, kPage };

// Whether a strong seal keeps a recovery key unless the sealer says
// otherwise (recovery.cpp says why each differs).
bool RecoveryKeyByDefault(SealingFront front);

// ---- A recipient given for sealing ----

enum class RecipientProblem {
    kNone,
    kEmpty,
    kWrongCase,     // an age1… text in upper or mixed case: age writes and reads recipients in lower case
    kBadChecksum,   // an age1… text whose checksum fails: a character copied wrongly, missing or doubled
    kSecretKey,     // an identity (AGE-SECRET-KEY-1…): the secret, where its public key belongs
    kUnusable,      // decodes, but no identity could open its stanza (IsUsableX25519Recipient)
    kNotRecipient,  // anything else: not age1…, another kind of recipient, a wrong length
};

// A recipient as typed or pasted, blanks around it left out: its public
// key, or why it is none.
RecipientProblem ReadRecipientText(BytesRef text, uint8_t key[kX25519Bytes]);

// True when a text is meant as a key rather than as a file's name: it
// starts with "age1" or "AGE-SECRET-KEY-1", in any case. ReadRecipientText
// then says what is wrong with it, if anything.
bool IsKeyText(BytesRef text);

// ---- A key file given for sealing ----

enum class KeyFileProblem {
    kNone,
    kTooLarge,          // over kIdentityFileMaxBytes: no key file
    kBadLine,           // a line that is neither blank, a comment, a recipient nor an identity
    kBadIdentity,       // a line that starts as an identity (AGE-SECRET-KEY-1…) but does not decode
    kBadRecipient,      // a line that starts as a recipient (age1…) but is no usable one: `recipient` says why
    kNoKey,             // only comments and blank lines
    kTwoKeys,           // more than one key: a strong letter names one
    kCommentDisagrees,  // its "# public key:" line names another key than its identity holds: changed by hand
};

struct KeyFileRecipient {
    KeyFileProblem problem = KeyFileProblem::kNone;
    RecipientProblem recipient = RecipientProblem::kNone;  // why, for kBadRecipient
    int32_t line = 0;                                      // the 1-based line the problem is on, where it has one
    uint8_t key[kX25519Bytes] = {};                        // the recipient, for kNone
};

// The one recipient of a key file as age-keygen writes them: a recipients
// file (its age1… lines, as "age-keygen -y" gives them) or an identity file
// (its identities' public keys), never both kinds of the same key counted
// twice. Blank lines and "#" comments are skipped, lines end in LF or CR LF;
// a "# public key: age1…" line, as age-keygen writes above its identity,
// must name the key the file holds. Nothing is taken from a comment alone.
// The secrets the file holds leave nothing behind.
void ReadRecipientOfKeyFile(BytesRef file, KeyFileRecipient* result);

// ---- Opening with the key ----

// A letter opened with the recovery key, as far as the key goes; its text
// is wiped when it goes.
struct KeyOpened {
    OpenResult result = OpenResult::kNotTheKey;  // kOpened, kNotTheKey or kDamaged
    ByteSet layer;                // the tlock layer's plain text: the letter, or its password layer
    bool passwordLayer = false;   // the layer is a password layer: a strong tail says so, a bare age file's text shows it
    // The letter holds files: a strong tail says so ("files zip"), with or
    // without a password layer; a bare age file's text shows it when it is
    // no password layer (letters/letter_contents.h), and a bare age file's
    // password layer cannot tell without its password (false).
    bool files = false;
    uint8_t opener[kX25519Bytes] = {};  // the public key of the identity that opened it

    KeyOpened() = default;
    KeyOpened(const KeyOpened&) = delete;
    KeyOpened& operator=(const KeyOpened&) = delete;
    // Takes another's, wiping its own text first: a front end that keeps
    // what the key opened (the page, for its reseal form) replaces it whole.
    KeyOpened& operator=(KeyOpened&& other) noexcept;
    ~KeyOpened();
};

// A strong letter ReadStrongLetter read whole, with the identities of a key
// file (in the file's order, each trying every stanza, as age tries them).
void OpenStrongWithKey(const StrongLetter& letter, const IdentityFile& identities, KeyOpened* opened);

// A bare age file (armor taken off) with the identities of a key file: any
// the key opens, a tlock one with an X25519 stanza beside its lock or one
// for the key alone.
void OpenAgeWithKey(BytesRef ageFile, const IdentityFile& identities, KeyOpened* opened);

// The letter itself from what the key opened: at once, or through its
// password layer with the password as typed (kWrongPassword, kTooMuchMemory
// or kDamaged as the layer gives them).
Opened LetterOpenedByKey(const KeyOpened& opened, BytesRef typedPassword);
// The same for a front end done with what the key opened: a letter without
// a password layer is handed on in the block it was opened into, and a
// password layer is wiped and let go once it has opened, so a letter of a
// hundred megabytes is not held twice more. `opened` keeps no text.
Opened LetterOpenedByKey(KeyOpened&& opened, BytesRef typedPassword);

// ---- Resealing ----

// What a reseal keeps of the letter unless the resealer names another: the
// letter's chain, relays and recovery key. The new moment is always the
// resealer's.
struct ResealDefaults {
    bool chainKnown = false;   // false: a bare age file locked to a chain the reader was not given
    ChainInfo chain{};         // a strong tail's; a bare age file's when known; quicknet for one of the key alone
    int32_t relayCount = 0;
    BytesRef relays[kMaxRelays];  // a strong tail's (views into its file); else the default relays for
                                  // quicknet, and none for another chain (the resealer names them)
    uint8_t recoveryKey[kX25519Bytes] = {};  // the key that opened it: a rescued letter keeps its key
};

// `strong` for a strong letter (else null), `age` for a bare age letter as
// ReadAgeLetter read it, `givenChain` a chain the person named (or null).
void ResealDefaultsOf(const StrongLetter* strong, const AgeLetter* age, const ChainInfo* givenChain,
                      const KeyOpened& opened, ResealDefaults* defaults);

// What a reseal seals: the layer the key opened, as it is, in `request`'s
// letter, archive (a letter with files) or (a password layer, carried over
// whole, so no password is asked) passwordLayer, with passwordLayerHasFiles
// set when the letter inside holds files. Views into `opened`.
void CarryOver(const KeyOpened& opened, StrongSealRequest* request);

// ---- A new key's file ----

enum class KeyFileLanguage { kChinese, kEnglish };

// The name a new key's file is given (UTF-8), which says what to do with it
// to someone who reads nothing else. With a recipient (the page, which may
// make a key for each letter), its first characters join the name, so that
// two keys' files differ and each can be matched with its letters; without
// one it is the builder's one file per folder.
Text KeyFileName(KeyFileLanguage language, const uint8_t* recipient);

// The identity file of a new key as age-keygen lays it out, its comment
// lines in `language`: what it is, who made it (`maker`) and when (`made`, a
// time the front end writes on its device's clock), that it opens every
// letter sealed with it at any time, that only the sealer keeps it, and how
// to open a letter with it (the page first, which comes with the builder).
// `crlf` for CR LF line ends (Notepad before Windows 10 shows a bare LF as no
// break; age reads either). The file holds the secret: the caller wipes it.
ByteSet NewKeyFile(const uint8_t identity[kX25519Bytes], KeyFileLanguage language, SealingFront maker,
                   BytesRef made, bool crlf);

}  // namespace vesperin
