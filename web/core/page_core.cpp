// The page's core: the functions web/src/core.js calls in the WebAssembly
// module. Every decision about a letter is taken here, by the same code the
// command line and the viewers run: which kind of file it is, which relays
// to ask, how and for how long, what their answers mean, whether a classic
// letter is due by a verified network time, whether a password opens it.
// The page only fetches, times, shows and saves.
//
// One letter at a time: page_read keeps a copy of the file and what it
// holds; page_relay_answer keeps a verified signature or network time;
// page_open gives the letter, or page_open_with_key with the sealer's
// recovery key at any time, after which page_reseal seals it again. Results
// come back as JSON in the info buffer and as bytes in the out buffer, both
// valid until the next call.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "letters/age_letter.h"
#include "letters/horizon.h"
#include "letters/letter_kind.h"
#include "runtime/datetime.h"
#include "runtime/platform.h"
#include "runtime/text.h"
#include "seal/inspection.h"
#include "seal/sealfile.h"
#include "seal/sealing.h"
#include "seal/unlock.h"
#include "strong/age_armor.h"
#include "strong/age_header.h"
#include "strong/age_x25519.h"
#include "strong/beacon.h"
#include "strong/bech32.h"
#include "strong/chain.h"
#include "strong/encoding.h"
#include "strong/relays.h"
#include "strong/secrets.h"
#include "strong/strong_file.h"
#include "strong/strong_seal.h"
#include "strong/tlock.h"

#define PAGE_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace vesperin {
namespace {

// ---- The info buffer: one small JSON object per call ----

constexpr int32_t kInfoBytes = 16384;  // 8 relays of 200 bytes and a chain fit many times over
char g_info[kInfoBytes];
int32_t g_infoLength = 0;
bool g_firstMember = true;

void Put(const char* s, int32_t n) {
    if (n > kInfoBytes - g_infoLength) __builtin_trap();  // a bound of ours, never reached
    std::memcpy(g_info + g_infoLength, s, static_cast<size_t>(n));
    g_infoLength += n;
}
void Put(const char* s) { Put(s, static_cast<int32_t>(std::strlen(s))); }

void Begin() {
    g_infoLength = 0;
    g_firstMember = true;
    Put("{");
}
void End() { Put("}"); }

void Key(const char* key) {
    if (!g_firstMember) Put(",");
    g_firstMember = false;
    Put("\"");
    Put(key);
    Put("\":");
}

// A string of printable ASCII (relay URLs, hex, cause names); anything else
// is written as an escape.
void PutString(BytesRef s) {
    Put("\"");
    static const char kHex[] = "0123456789abcdef";
    for (int32_t i = 0; i < s.n; ++i) {
        const uint8_t c = s.p[i];
        if (c == '"' || c == '\\') {
            const char escaped[2] = {'\\', static_cast<char>(c)};
            Put(escaped, 2);
        } else if (c >= 0x20 && c < 0x7F) {
            Put(reinterpret_cast<const char*>(&c), 1);
        } else {
            const char escaped[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            Put(escaped, 6);
        }
    }
    Put("\"");
}

void String(const char* key, const char* value) {
    Key(key);
    PutString(TextBytes(value));
}
void Bool(const char* key, bool value) {
    Key(key);
    Put(value ? "true" : "false");
}
// Whole numbers the page takes as numbers: times in seconds and chain
// periods stay far below 2^53.
void Number(const char* key, int64_t value) {
    Key(key);
    char digits[24];
    int32_t n = 0;
    if (value < 0) {
        Put("-");
        value = -value;
    }
    n = WriteDecimal(static_cast<uint64_t>(value), digits);
    Put(digits, n);
}
// Rounds are uint64 on the wire: written as decimal strings.
void Round(const char* key, uint64_t round) {
    Key(key);
    char digits[24];
    const int32_t n = WriteDecimal(round, digits);
    Put("\"");
    Put(digits, n);
    Put("\"");
}
void Hex(const char* key, const uint8_t* bytes, int32_t length) {
    Key(key);
    Put("\"");
    char pair[2];
    for (int32_t i = 0; i < length; ++i) {
        HexEncode(bytes + i, 1, pair);
        Put(pair, 2);
    }
    Put("\"");
}

// ---- The letter being read ----

enum Kind : int32_t { kNone = 0, kStrong = 1, kAge = 2, kClassic = 3, kDamaged = 4 };

ByteSet g_out;  // the letter opened, or the file sealed

ByteSet g_file;  // the strong or classic file, or the binary age file (armor taken off)
Kind g_kind = kNone;
StrongLetter g_strong;  // views into g_file
uint64_t g_round = 0;
bool g_chainKnown = false;
ChainInfo g_chain{};  // the letter's chain: the strong tail's, or the one a bare age file names
bool g_haveSignature = false;
uint8_t g_signature[kG1Bytes];

SealContents g_classic;
bool g_classicOpensAtOnce = false;  // a stamp that does not convert: the viewer takes it as due

// The chain a person added under "time sources", and the network time the
// classic decision uses: the time of the newest verified beacon so far.
bool g_customChainSet = false;
ChainInfo g_customChain{};
bool g_haveNetworkTime = false;
int64_t g_networkTime = 0;  // seconds since 1970 UTC

// The letter opened with the recovery key: its tlock layer's plain text (the
// letter, or its password layer, which resealing carries over as it is)
// and the public key of the identity that opened it, resealing's default.
bool g_keyOpened = false;
ByteSet g_keyLayer;
bool g_keyLayerIsPassword = false;  // a strong file's tail says so; a bare age file's text shows it
uint8_t g_keyRecipient[kX25519Bytes];

// The recovery key the next seal names: made here (page_new_key) or given
// (page_set_recipient). A public key: nothing secret is kept.
bool g_sealKeySet = false;
uint8_t g_sealKey[kX25519Bytes];

const ChainInfo& TimeChain() {
    static const ChainInfo quicknet = QuicknetChain();
    return g_customChainSet ? g_customChain : quicknet;
}

void Forget() {
    g_out = ByteSet();
    g_file = ByteSet();
    g_kind = kNone;
    g_strong = StrongLetter{};
    g_round = 0;
    g_chainKnown = false;
    g_chain = ChainInfo{};
    g_haveSignature = false;
    WipeBytes(g_signature, kG1Bytes);
    g_classic = SealContents{};
    g_classicOpensAtOnce = false;
    WipeBytes(g_keyLayer.MutableData(), g_keyLayer.Length());
    g_keyLayer = ByteSet();
    g_keyLayerIsPassword = false;
    g_keyOpened = false;
}

const char* StrongCause(StrongFileProblem problem) {
    switch (problem) {
        case StrongFileProblem::kNoViewerImage: return "no-viewer";
        case StrongFileProblem::kNewerVersion: return "newer-version";
        case StrongFileProblem::kBadLock: return "bad-lock";
        case StrongFileProblem::kChainNotProven: return "unproven-chain";
        case StrongFileProblem::kOtherStanzas: return "other-stanzas";
        case StrongFileProblem::kRoundTooLate: return "round-too-late";
        default: return "bad-tail";
    }
}

bool StartsWith(BytesRef bytes, const char* prefix) {
    const int32_t n = static_cast<int32_t>(std::strlen(prefix));
    return bytes.n >= n && std::memcmp(bytes.p, prefix, static_cast<size_t>(n)) == 0;
}

void DescribeChain(const ChainInfo& chain) {
    Hex("chain", chain.hash, kChainHashBytes);
    Number("genesis", chain.genesis);
    Number("period", chain.period);
}

void DescribeOpening(const ChainInfo& chain, uint64_t round) {
    int64_t moment = 0;
    Round("round", round);
    if (RoundTime(chain, round, &moment)) Number("opens", moment);
}

int32_t ReadStrong() {
    ReadStrongLetter(g_file, &g_strong);
    if (g_strong.problem != StrongFileProblem::kNone) {
        String("kind", "damaged");
        String("cause", StrongCause(g_strong.problem));
        return kDamaged;
    }
    g_round = g_strong.round;
    g_chain = g_strong.file.tail.chain;
    g_chainKnown = true;
    String("kind", "strong");
    Bool("quicknet", IsQuicknet(g_chain));
    DescribeChain(g_chain);
    DescribeOpening(g_chain, g_round);
    Bool("password", g_strong.file.tail.password);
    // The key its sealer kept, which opens it at any time.
    Bool("recovery", g_strong.file.tail.recovery.n > 0);
    if (g_strong.file.tail.recovery.n > 0) {
        Key("recovery_recipient");
        PutString(g_strong.file.tail.recovery);
    }
    Key("relays");
    Put("[");
    for (int32_t i = 0; i < g_strong.file.tail.relayCount; ++i) {
        if (i > 0) Put(",");
        PutString(g_strong.file.tail.relays[i]);
    }
    Put("]");
    return kStrong;
}

// A bare tlock age file, binary or armored: drand's tools' own format, as
// `vesperin export` writes it. It names its round and chain but no relay,
// and whether a password layer is inside shows only once it is open.
int32_t ReadAge(BytesRef file) {
    AgeLetter letter;
    ReadAgeLetter(file, &letter);
    switch (letter.problem) {
        case AgeLetterProblem::kNone: break;
        case AgeLetterProblem::kBadArmor:
            String("kind", "damaged");
            String("cause", "armor");
            return kDamaged;
        case AgeLetterProblem::kOtherVersion:
            String("kind", "none");
            String("cause", "age-version");
            return kNone;
        case AgeLetterProblem::kBadHeader:
            String("kind", "damaged");
            String("cause", "age-header");
            return kDamaged;
        case AgeLetterProblem::kNotTimelocked:
            // A whole age file, but for a key or password, not for a round.
            String("kind", "none");
            String("cause", "not-tlock");
            return kNone;
    }
    g_round = letter.round;
    g_chainKnown = ChainOfAgeLetter(letter, g_customChainSet ? &g_customChain : nullptr, &g_chain);
    String("kind", "age");
    // Other stanzas beside the lock, each a way in without drand: named.
    Key("others");
    Put("[");
    for (int32_t i = 0; i < letter.others.typeCount; ++i) {
        if (i > 0) Put(",");
        Put("{\"type\":");
        PutString(letter.others.types[i]);
        Put(",\"count\":");
        char digits[12];
        Put(digits, WriteDecimal(static_cast<uint64_t>(letter.others.counts[i]), digits));
        Put("}");
    }
    Put("]");
    // An X25519 stanza beside the lock: a recovery key may open it now.
    bool x25519 = false;
    for (int32_t i = 0; i < letter.others.typeCount; ++i) {
        x25519 = x25519 || SameBytes(letter.others.types[i], TextBytes("X25519"));
    }
    Bool("recovery", x25519);
    Bool("quicknet", g_chainKnown && IsQuicknet(g_chain));
    Bool("chain_known", g_chainKnown);
    if (g_chainKnown) {
        DescribeChain(g_chain);
        DescribeOpening(g_chain, g_round);
    } else {
        Hex("chain", letter.chainHash, kChainHashBytes);
        Round("round", g_round);
    }
    g_file = std::move(letter.binary);
    return kAge;
}

// A classic sealed file, read as the viewer reads itself and checked
// against the form the builder writes. The viewer never refuses one; the
// page says "damaged" where the viewer would show an empty, cut or garbled
// letter, so that no part of a letter is ever shown as if it were whole.
// The head before the payload is the viewer's program, which the page does
// not need: a changed head alone does not stop the letter.
int32_t ReadClassic(BytesRef file) {
    g_file = ByteSet::FromBytes(file.p, file.n);
    const SealInspection inspection = InspectSealedFile(g_file);
    const uint32_t problems = inspection.problems & ~uint32_t{kProblemNoExecutableHead};
    const char* cause = nullptr;
    if (problems & kProblemNoCloseMarker) {
        cause = "classic-cut";
    } else if (problems & (kProblemNoHeaderEnd | kProblemHeaderCipher | kProblemHeaderForm)) {
        cause = "classic-header";
    } else if (problems & (kProblemLetterCipher | kProblemLetterZero)) {
        cause = "classic-letter";
    }
    if (cause != nullptr) {
        String("kind", "damaged");
        String("cause", cause);
        return kDamaged;
    }
    g_classic = ReadSeal(g_file);
    String("kind", "classic");
    Bool("password", inspection.passwordSet);
    // A stamp that does not convert (an earlier builder's password holding
    // "----" moved part of it there): the viewer takes it as due at once.
    // It is not shown, since it may hold part of the password.
    g_classicOpensAtOnce = (inspection.problems & kProblemStampUnreadable) != 0;
    if (g_classicOpensAtOnce) {
        Bool("opens_at_once", true);
    } else {
        Hex("stamp", g_classic.unlockStamp.Data(), g_classic.unlockStamp.Length());
        Number("opens", SecondsFromDateTime(inspection.opens) - kViewerClockOffsetSeconds);
    }
    return kClassic;
}

int32_t ClassicState() {
    if (g_kind != kClassic) return 0;
    if (g_classicOpensAtOnce) return 2;
    if (!g_haveNetworkTime) return 0;
    const DateTime now = ViewerClockFromUtc(DateTimeFromSeconds(g_networkTime));
    return IsUnlockDue(BytesToText(g_classic.unlockStamp), now) ? 2 : 1;
}

enum OpenCode : int32_t {
    kOpened = 0,
    kNeedsPassword = 1,
    kWrongPassword = 2,
    kOpenDamaged = 3,
    kTooMuchMemory = 4,
    kNotYet = 5,  // no verified signature, or not due by a verified time
    kNotTheKey = 6,   // the recovery key given opens no stanza of this letter
    kNotKeyFile = 7,  // what was given as the recovery key is no identity file
};

int32_t FromOpened(Opened opened) {
    switch (opened.result) {
        case OpenResult::kOpened: g_out = std::move(opened.plain); return kOpened;
        case OpenResult::kWrongPassword: return kWrongPassword;
        case OpenResult::kTooMuchMemory: return kTooMuchMemory;
        case OpenResult::kNotTheKey: return kNotTheKey;
        case OpenResult::kDamaged: break;
    }
    return kOpenDamaged;
}

int32_t OpenAge(BytesRef password, bool withPassword) {
    Opened outer = OpenTlockAgeFile(g_file, g_signature);
    if (outer.result != OpenResult::kOpened) return FromOpened(std::move(outer));
    if (!IsPasswordLayer(outer.plain)) return FromOpened(std::move(outer));
    Bool("password", true);
    int32_t code = kNeedsPassword;
    if (withPassword) code = FromOpened(OpenPasswordLayer(outer.plain, password));
    WipeBytes(outer.plain.MutableData(), outer.plain.Length());
    return code;
}

int32_t OpenClassic(BytesRef password, bool withPassword) {
    if (ClassicState() != 2) return kNotYet;
    const Text stored = BytesToText(g_classic.storedPassword);
    if (CompareTexts(stored, kNoPasswordMark) != 0) {
        if (!withPassword) return kNeedsPassword;
        if (!IsPasswordAccepted(stored, ReadTextFromBytes(password))) return kWrongPassword;
    }
    g_out = TextToBytes(ReadSealedMessage(g_classic.payloadBody));
    return kOpened;
}

const char* SealCause(StrongSealProblem problem) {
    switch (problem) {
        case StrongSealProblem::kNone: return "none";
        case StrongSealProblem::kLetterNotUtf8: return "letter-not-utf8";
        case StrongSealProblem::kLetterHasZero: return "letter-zero";
        case StrongSealProblem::kLetterTooLong: return "letter-too-long";
        case StrongSealProblem::kPasswordNotUtf8: return "password-not-utf8";
        case StrongSealProblem::kBadRelays: return "bad-relays";
        case StrongSealProblem::kBadChain: return "bad-chain";
        case StrongSealProblem::kBadRound: return "bad-round";
        case StrongSealProblem::kBadViewerImage: return "bad-viewer";
        case StrongSealProblem::kBadRecoveryKey: return "small-order";
        case StrongSealProblem::kBadPasswordLayer: return "bad-password-layer";
        case StrongSealProblem::kNoRandomness: return "no-randomness";
        case StrongSealProblem::kDidNotReadBack: return "did-not-read-back";
    }
    return "did-not-read-back";
}

// The non-empty lines of a text, at most `most` of them; the count.
int32_t SplitLines(const uint8_t* text, int32_t length, BytesRef* lines, int32_t most) {
    int32_t count = 0;
    for (int32_t start = 0; start < length && count < most;) {
        int32_t end = start;
        while (end < length && text[end] != '\n') ++end;
        if (end > start) lines[count++] = BytesRef(text + start, end - start);
        start = end + 1;
    }
    return count;
}

// ---- The recovery key ----

const char* IdentityCause(IdentityFileProblem problem) {
    switch (problem) {
        case IdentityFileProblem::kTooLarge: return "too-large";
        case IdentityFileProblem::kBadLine: return "bad-line";
        case IdentityFileProblem::kBadKey: return "bad-key";
        case IdentityFileProblem::kNoIdentity:
        case IdentityFileProblem::kNone: break;
    }
    return "no-identity";
}

// What a pasted recipient is, in the order page_set_recipient names it.
enum RecipientCheck : int32_t {
    kRecipientGood = 0,
    kRecipientEmpty = 1,
    kRecipientBadChecksum = 2,  // an age1… text whose checksum fails: a character copied wrongly, or one missing
    kRecipientSmallOrder = 3,   // a point of small order: its stanza's wrap key would be anyone's
    kRecipientSecretKey = 4,    // an identity (AGE-SECRET-KEY-1…): the secret, where its public key belongs
    kRecipientNotOne = 5,       // anything else
};

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool StartsWithIgnoringCase(BytesRef bytes, const char* prefix) {
    const int32_t n = static_cast<int32_t>(std::strlen(prefix));
    if (bytes.n < n) return false;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t c = bytes.p[i];
        if ((c >= 'A' && c <= 'Z' ? c + 32 : c) != static_cast<uint8_t>(prefix[i])) return false;
    }
    return true;
}

// A recipient as pasted (blanks around it left out): its public key, or
// why it is none.
RecipientCheck CheckRecipient(BytesRef given, uint8_t key[kX25519Bytes]) {
    while (given.n > 0 && IsBlank(given.p[0])) given = BytesRef(given.p + 1, given.n - 1);
    while (given.n > 0 && IsBlank(given.p[given.n - 1])) given = BytesRef(given.p, given.n - 1);
    if (given.n == 0) return kRecipientEmpty;
    if (StartsWithIgnoringCase(given, "age-secret-key-1")) return kRecipientSecretKey;
    if (ReadX25519Recipient(given, key)) {
        // As sealing checks it: any scalar shows a point of small order.
        const uint8_t probe[kX25519Bytes] = {9};
        uint8_t shared[kX25519Bytes];
        X25519(probe, key, shared);
        return IsAllZeroX25519(shared) ? kRecipientSmallOrder : kRecipientGood;
    }
    uint8_t scratch[kX25519Bytes + 8];
    const Bech32Decoded decoded = Bech32Decode(given, scratch, static_cast<int32_t>(sizeof scratch));
    // A recipient's length, give or take the character a copy lost or doubled.
    const bool ageText = StartsWith(given, "age1") && given.n >= kX25519RecipientChars - 1 &&
                         given.n <= kX25519RecipientChars + 1;
    return ageText && decoded.problem == Bech32Problem::kBadChecksum ? kRecipientBadChecksum : kRecipientNotOne;
}

// The letter read last opened with the identities of a key file, one at a
// time in the file's order, each trying every stanza (as age tries them),
// so that the one that opened it is known: a reseal names it again.
Opened OpenWithIdentities(const IdentityFile& identities, BytesRef ageFile) {
    Opened opened{OpenResult::kNotTheKey, ByteSet()};
    for (int32_t i = 0; i < identities.count && opened.result == OpenResult::kNotTheKey; ++i) {
        const uint8_t* identity = identities.identities.Data() + static_cast<int64_t>(kX25519Bytes) * i;
        opened = OpenAgeFileWithIdentities(ageFile, identity, 1);
        if (opened.result == OpenResult::kOpened) X25519Base(identity, g_keyRecipient);
    }
    return opened;
}

// The letter the recovery key opened: at once, or through its password
// layer.
int32_t OpenKeyLayer(BytesRef password, bool withPassword) {
    if (!g_keyLayerIsPassword) {
        g_out = ByteSet::FromBytes(g_keyLayer.Data(), g_keyLayer.Length());
        return kOpened;
    }
    Bool("password", true);
    if (!withPassword) return kNeedsPassword;
    return FromOpened(OpenPasswordLayer(g_keyLayer, password));
}

// Seals what `request` holds and describes it: 0 with the file in the out
// buffer and info {"round", "opens", "age_start", "age_length", "exe",
// "recovery_recipient" when it names a key}; else the StrongSealProblem,
// info {"cause"}.
int32_t SealAndDescribe(const StrongSealRequest& request, bool exe) {
    StrongSealed sealed = SealStrong(request, SystemRandom());
    if (sealed.problem != StrongSealProblem::kNone) {
        String("cause", SealCause(sealed.problem));
        return static_cast<int32_t>(sealed.problem);
    }
    StrongFile file;
    ReadStrongFile(sealed.file, &file);
    DescribeOpening(request.chain, request.round);
    Number("age_start", file.ageFile.p - sealed.file.Data());
    Number("age_length", file.ageFile.n);
    Bool("exe", exe);
    if (file.tail.recovery.n > 0) {
        Key("recovery_recipient");
        PutString(file.tail.recovery);
    }
    g_out = std::move(sealed.file);
    return 0;
}

// The strong viewer's image the page carries, or without one a placeholder
// head: the file is then for its age file only.
BytesRef ViewerImage(const uint8_t* image, int32_t length) {
    static const uint8_t kPlaceholderHead[kMinViewerImageBytes] = {'M', 'Z'};
    return length > 0 ? BytesRef(image, length) : BytesRef(kPlaceholderHead, kMinViewerImageBytes);
}

// A moment the double does not hold as a whole second of int64 is no moment.
uint64_t RoundOfMoment(const ChainInfo& chain, double moment) {
    return moment >= -9.2e18 && moment <= 9.2e18 ? RoundAt(chain, static_cast<int64_t>(moment)) : 0;
}

// A refusal of the page's own before anything is sealed: info {"cause"}.
constexpr int32_t kSealRefused = 100;
int32_t Refuse(const char* cause) {
    String("cause", cause);
    return kSealRefused;
}

}  // namespace
}  // namespace vesperin

using namespace vesperin;

// ---- Memory the page fills and reads ----

PAGE_EXPORT(page_alloc) uint8_t* PageAlloc(int32_t length) {
    return static_cast<uint8_t*>(Allocate(length > 0 ? length : 1));
}
PAGE_EXPORT(page_free) void PageFree(uint8_t* block) { Release(block); }
PAGE_EXPORT(page_info) const char* PageInfo() { return g_info; }
PAGE_EXPORT(page_info_length) int32_t PageInfoLength() { return g_infoLength; }
PAGE_EXPORT(page_out) const uint8_t* PageOut() { return g_out.Data(); }
PAGE_EXPORT(page_out_length) int32_t PageOutLength() { return g_out.Length(); }
// The letter leaves memory as soon as the page has it.
PAGE_EXPORT(page_wipe_out) void PageWipeOut() {
    WipeBytes(g_out.MutableData(), g_out.Length());
    g_out = ByteSet();
}

// ---- Time sources ----

// The chain of "time sources": its drand /info JSON, or nothing for
// quicknet again. 0 when taken, else the ChainInfoProblem; info {"chain"}.
PAGE_EXPORT(page_set_chain) int32_t PageSetChain(const uint8_t* json, int32_t length) {
    Begin();
    g_haveNetworkTime = false;
    if (length <= 0) {
        g_customChainSet = false;
    } else {
        ChainInfo chain{};
        const ChainInfoProblem problem = ReadChainInfo(BytesRef(json, length), &chain);
        if (problem != ChainInfoProblem::kNone) {
            End();
            return static_cast<int32_t>(problem);
        }
        g_customChain = chain;
        g_customChainSet = true;
    }
    DescribeChain(TimeChain());
    End();
    return 0;
}

// The cap on any answer from the network, in bytes: the page reads no more
// of a relay's answer, as the command line reads no more.
PAGE_EXPORT(page_answer_max_bytes) int32_t PageAnswerMaxBytes() { return kNetworkAnswerMaxBytes; }

// ---- Relays: the list, the requests, the answers and the rule ----
//
// The page asks relays by the core's rule (strong/relays.h) with the
// browser's fetch: the list, each request's URL, the meaning of each answer,
// each relay's turn and the verdict all come from here. `which` names the
// beacon asked for:
//   0: the letter's round, whose signature page_open uses;
//   1: the newest round of the letter's chain (for the countdown);
//   2: the newest round of the time chain (the classic decision, the
//      sealing panel's "now").

// The relays a letter names when it is given none, in order: info {"relays"}.
PAGE_EXPORT(page_default_relays) void PageDefaultRelays() {
    Begin();
    Key("relays");
    Put("[");
    for (int32_t i = 0; i < kDefaultRelayCount; ++i) {
        if (i > 0) Put(",");
        PutString(TextBytes(kDefaultRelays[i]));
    }
    Put("]");
    End();
}

// The URL `relay` is asked: info {"url"}. 0, without a URL, when a letter's
// chain is unknown (there is nothing to ask for), or for a relay longer
// than the info buffer safely holds (a file's are at most 200 bytes).
PAGE_EXPORT(page_relay_url) int32_t PageRelayUrl(const uint8_t* relay, int32_t length, int32_t which) {
    Begin();
    const bool letterChain = which == 0 || which == 1;
    if ((letterChain && !g_chainKnown) || length > kInfoBytes / 8) {
        End();
        return 0;
    }
    const BytesRef given(relay, length);
    const uint8_t* hash = letterChain ? g_chain.hash : TimeChain().hash;
    String("url", (which == 0 ? BeaconUrl(given, hash, g_round) : LatestBeaconUrl(given, hash)).c_str());
    End();
    return 1;
}

// A relay's answer judged: `status` 0 for none at all (the fetch failed,
// timed out or was cut at the cap), `tally` as the last call gave it (0 before the first). A
// beacon is believed only when its signature verifies. Returns the new
// tally; info {"answer": "beacon", "not-yet", "no-chain", "bad-beacon" or
// "no-answer"}, with "round" and "time" for a beacon.
PAGE_EXPORT(page_relay_answer) uint32_t PageRelayAnswer(int32_t status, const uint8_t* body, int32_t length,
                                                        int32_t which, uint32_t tally) {
    Begin();
    const bool letterChain = which == 0 || which == 1;
    const ChainInfo& chain = letterChain ? g_chain : TimeChain();
    const BytesRef bytes(body, length);
    uint8_t signature[kG1Bytes];
    uint64_t round = g_round;
    RelayAnswer answer = RelayAnswer::kNoAnswer;
    if (!letterChain || g_chainKnown) {
        answer = which == 0 ? JudgeRelayAnswer(status, bytes, chain, round, signature)
                            : JudgeLatestAnswer(status, bytes, chain, &round);
    }
    int64_t time = 0;
    // A round whose time the calendar cannot hold is no clock.
    if (answer == RelayAnswer::kBeacon && !RoundTime(chain, round, &time)) answer = RelayAnswer::kBadBeacon;
    if (answer == RelayAnswer::kBeacon && which == 0) {
        std::memcpy(g_signature, signature, kG1Bytes);
        g_haveSignature = true;
    }
    if (answer == RelayAnswer::kBeacon && which == 2 && (!g_haveNetworkTime || time > g_networkTime)) {
        g_networkTime = time;
        g_haveNetworkTime = true;
    }
    static const char* const kAnswers[] = {"beacon", "not-yet", "bad-beacon", "no-answer", "no-chain"};
    String("answer", kAnswers[static_cast<int>(answer)]);
    if (answer == RelayAnswer::kBeacon) {
        Round("round", round);
        Number("time", time);
    }
    End();
    RelayTally next(tally);
    next.Add(answer);
    return next.Seen();
}

// How long relay `asked` of `count` may take, `elapsedMs` after the asking
// began; 0 when the asking is over.
PAGE_EXPORT(page_relay_turn) uint32_t PageRelayTurn(uint32_t tally, int32_t asked, int32_t count, uint32_t elapsedMs) {
    return RelayTurnMs(RelayTally(tally), asked, count, elapsedMs);
}

// What the answers add up to: 0 a verified beacon, 1 not yet, 2 beacons that
// do not verify, 3 no answer.
PAGE_EXPORT(page_relay_verdict) int32_t PageRelayVerdict(uint32_t tally) {
    return static_cast<int32_t>(RelayTally(tally).Verdict());
}

// ---- Reading and opening ----

// Takes a copy of the file and says what it is: info {"kind": "strong",
// "age", "classic", "damaged" (with "cause") or "none" (with "cause")}.
PAGE_EXPORT(page_read) int32_t PageRead(const uint8_t* file, int32_t length) {
    Forget();
    Begin();
    const BytesRef bytes(file, length);
    int32_t kind = kNone;
    if (bytes.n == 0) {
        String("kind", "none");
        String("cause", "empty");
    } else {
        switch (KindOfLetter(bytes)) {
            case LetterKind::kStrong:
                g_file = ByteSet::FromBytes(bytes.p, bytes.n);
                kind = ReadStrong();
                break;
            case LetterKind::kAge: kind = ReadAge(bytes); break;
            case LetterKind::kClassic: kind = ReadClassic(bytes); break;
            case LetterKind::kNone: {
                // A recovery key chosen where the letter belongs is named as such.
                IdentityFile identities;
                ReadIdentityFile(bytes, &identities);
                String("kind", "none");
                String("cause", StartsWith(bytes, "MZ")                                   ? "program"
                                : identities.problem == IdentityFileProblem::kNone ? "key-file"
                                                                                   : "not-sealed");
                break;
            }
        }
    }
    g_kind = static_cast<Kind>(kind);
    if (g_kind == kDamaged || g_kind == kNone) g_file = ByteSet();
    End();
    return kind;
}

// The classic decision on the newest verified network time: 0 no time
// yet, 1 too early, 2 due.
PAGE_EXPORT(page_classic_state) int32_t PageClassicState() { return ClassicState(); }

// Opens the letter read last, by its round's verified signature or, once
// page_open_with_key opened its lock, by the recovery key. `withPassword` 0
// asks whether a password is needed (kNeedsPassword) before anything is
// typed; 1 tries the password given (UTF-8 for strong and age files, GBK
// for classic ones). The letter goes to the out buffer (UTF-8 for strong
// and age, GBK for classic).
PAGE_EXPORT(page_open) int32_t PageOpen(const uint8_t* password, int32_t length, int32_t withPassword) {
    Begin();
    g_out = ByteSet();
    const BytesRef typed(password, length);
    int32_t code = kOpenDamaged;
    if (g_kind == kClassic) {
        code = OpenClassic(typed, withPassword != 0);
    } else if (g_kind == kStrong || g_kind == kAge) {
        if (g_keyOpened) {
            code = OpenKeyLayer(typed, withPassword != 0);
        } else if (!g_haveSignature) {
            code = kNotYet;
        } else if (g_kind == kAge) {
            code = OpenAge(typed, withPassword != 0);
        } else if (g_strong.file.tail.password && withPassword == 0) {
            code = kNeedsPassword;
        } else {
            code = FromOpened(OpenStrongLetter(g_strong, g_signature, typed));
        }
    }
    End();
    return code;
}

// Opens the lock of the strong or age letter read last with a recovery key
// (`file`: an identity file, as age-keygen writes it), at any time and
// asking no relay. kOpened with the letter, or kNeedsPassword, as page_open
// gives them (page_open then takes the password); kNotTheKey when no
// identity of the file opens it; kNotKeyFile, info {"cause": "too-large",
// "bad-line", "bad-key" or "no-identity", "line"}, for a file that is no
// identity file; kOpenDamaged. Info {"recipient"}: the key that opened it.
PAGE_EXPORT(page_open_with_key) int32_t PageOpenWithKey(const uint8_t* file, int32_t length) {
    Begin();
    g_out = ByteSet();
    if (g_kind != kStrong && g_kind != kAge) {
        End();
        return kOpenDamaged;
    }
    IdentityFile identities;
    ReadIdentityFile(BytesRef(file, length), &identities);
    if (identities.problem != IdentityFileProblem::kNone) {
        String("cause", IdentityCause(identities.problem));
        if (identities.line > 0) Number("line", identities.line);
        End();
        return kNotKeyFile;
    }
    Opened opened = OpenWithIdentities(identities, g_kind == kStrong ? g_strong.file.ageFile : BytesRef(g_file));
    int32_t code = kOpenDamaged;
    if (opened.result != OpenResult::kOpened) {
        code = FromOpened(std::move(opened));
    } else {
        WipeBytes(g_keyLayer.MutableData(), g_keyLayer.Length());
        g_keyLayer = std::move(opened.plain);
        g_keyLayerIsPassword = g_kind == kStrong ? g_strong.file.tail.password : IsPasswordLayer(g_keyLayer);
        g_keyOpened = true;
        String("recipient", X25519RecipientText(g_keyRecipient).c_str());
        code = OpenKeyLayer(BytesRef(), false);
    }
    End();
    return code;
}

// The letter read last, and all that was opened of it, leaves memory.
PAGE_EXPORT(page_forget) void PageForget() { Forget(); }

// ---- Sealing ----

// How far ahead a strong letter to `moment` may open from `now` (both
// seconds since 1970 UTC), with a recovery key or without: the core's one
// horizon rule. 0 near, 1 far (sealed after a warning), 2 too far
// (refused), 3 beyond the limit but allowed, the letter naming a recovery
// key (sealed after a warning).
PAGE_EXPORT(page_horizon) int32_t PageHorizon(double moment, double now, int32_t withKey) {
    // Seconds a double holds as int64; beyond them a moment is past every bound.
    const auto seconds = [](double s) {
        return s >= -9.2e18 && s <= 9.2e18 ? static_cast<int64_t>(s) : (s > 0 ? INT64_MAX / 2 : INT64_MIN / 2);
    };
    switch (HorizonOf(seconds(moment), seconds(now))) {
        case StrongHorizon::kNear: return 0;
        case StrongHorizon::kFar: return 1;
        case StrongHorizon::kTooFar: break;
    }
    return HorizonAllows(StrongHorizon::kTooFar, withKey != 0) ? 3 : 2;
}

// The recipient a sealer pasted ("age1…", blanks around it left out),
// kept for the next seal that names a key: 0, info {"recipient"}; else
// 1 empty, 2 a bad checksum, 3 a point of small order, 4 an identity
// (the secret key, where its public key belongs), 5 no recipient.
PAGE_EXPORT(page_set_recipient) int32_t PageSetRecipient(const uint8_t* text, int32_t length) {
    Begin();
    g_sealKeySet = false;
    uint8_t key[kX25519Bytes];
    const RecipientCheck check = CheckRecipient(BytesRef(text, length), key);
    if (check == kRecipientGood) {
        std::memcpy(g_sealKey, key, kX25519Bytes);
        g_sealKeySet = true;
        String("recipient", X25519RecipientText(key).c_str());
    }
    End();
    return check;
}

// A new recovery key, made here from the page's random source: its
// identity file in the out buffer (each of `comments`' lines, UTF-8, as a
// "# " line, then the public key and the identity, as age-keygen writes
// it), its public key kept for the next seal that names a key. 0, info
// {"recipient"}; else info {"cause": "no-randomness" or "bad-comments"}.
PAGE_EXPORT(page_new_key) int32_t PageNewKey(const uint8_t* comments, int32_t length) {
    Begin();
    g_out = ByteSet();
    g_sealKeySet = false;
    BytesRef lines[8];
    const int32_t count = SplitLines(comments, length, lines, 8);
    uint8_t identity[kX25519Bytes];
    if (!FillRandomBytes(identity, kX25519Bytes)) {
        const int32_t code = Refuse("no-randomness");
        End();
        return code;
    }
    ByteSet file = WriteIdentityFile(identity, lines, count);
    X25519Base(identity, g_sealKey);
    WipeBytes(identity, kX25519Bytes);
    if (file.Length() == 0) {
        const int32_t code = Refuse("bad-comments");
        End();
        return code;
    }
    g_sealKeySet = true;
    String("recipient", X25519RecipientText(g_sealKey).c_str());
    g_out = std::move(file);
    End();
    return 0;
}

// Seals a letter (UTF-8) with an optional password (UTF-8, as typed) to
// the first round at or after `moment` (seconds since 1970 UTC) of the time
// chain, naming `relays` (URLs, one per line), around the strong viewer's
// image; with `withKey` 1, beside the lock a stanza for the recovery key
// page_new_key made or page_set_recipient took. Without an image (a page
// built without one) the file is built around a placeholder head and only
// its age file is for handing on. Returns 0 with the file in the out
// buffer and info {"round", "opens", "age_start", "age_length", "exe",
// "recovery_recipient"}; else a StrongSealProblem or 100, info {"cause"}.
PAGE_EXPORT(page_seal) int32_t PageSeal(const uint8_t* letter, int32_t letterLength, const uint8_t* password,
                                        int32_t passwordLength, double moment, const uint8_t* relayLines,
                                        int32_t relayLinesLength, const uint8_t* image, int32_t imageLength,
                                        int32_t withKey) {
    Begin();
    g_out = ByteSet();
    BytesRef relays[kMaxRelays + 1];
    StrongSealRequest request{};
    request.letter = BytesRef(letter, letterLength);
    request.password = BytesRef(password, passwordLength);
    request.chain = TimeChain();
    request.relayCount = SplitLines(relayLines, relayLinesLength, relays, kMaxRelays + 1);
    request.relays = relays;
    request.round = RoundOfMoment(request.chain, moment);
    request.viewerImage = ViewerImage(image, imageLength);
    request.recoveryKey = withKey != 0 ? g_sealKey : nullptr;
    const int32_t code = withKey != 0 && !g_sealKeySet ? Refuse("no-key") : SealAndDescribe(request, imageLength > 0);
    End();
    return code;
}

// Seals the letter page_open_with_key opened again, as it is: its text, or
// its password layer carried over whole (no password is asked), to the
// first round at or after `moment` of the letter's own chain, naming
// `relays` (one per line), around `image` as page_seal does. `withKey` 0
// names the recovery key that opened it; 1 the key page_new_key made or
// page_set_recipient took. Returns as page_seal; info {"cause":
// "not-opened-by-key"} before the key opened it, "unknown-chain" for a
// bare age letter of a chain the page does not know.
PAGE_EXPORT(page_reseal) int32_t PageReseal(double moment, const uint8_t* relayLines, int32_t relayLinesLength,
                                            const uint8_t* image, int32_t imageLength, int32_t withKey) {
    Begin();
    g_out = ByteSet();
    int32_t code = kSealRefused;
    if (!g_keyOpened) {
        code = Refuse("not-opened-by-key");
    } else if (!g_chainKnown) {
        code = Refuse("unknown-chain");
    } else if (withKey != 0 && !g_sealKeySet) {
        code = Refuse("no-key");
    } else {
        BytesRef relays[kMaxRelays + 1];
        StrongSealRequest request{};
        (g_keyLayerIsPassword ? request.passwordLayer : request.letter) = g_keyLayer;
        request.chain = g_chain;
        request.relayCount = SplitLines(relayLines, relayLinesLength, relays, kMaxRelays + 1);
        request.relays = relays;
        request.round = RoundOfMoment(request.chain, moment);
        request.viewerImage = ViewerImage(image, imageLength);
        request.recoveryKey = withKey != 0 ? g_sealKey : g_keyRecipient;
        code = SealAndDescribe(request, imageLength > 0);
    }
    End();
    return code;
}
