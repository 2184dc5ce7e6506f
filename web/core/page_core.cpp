// The page's core: the functions web/src/core.js calls in the WebAssembly
// module. Every decision about a letter is taken here, by the same code the
// command line and the viewers run: which kind of file it is, which relays
// to ask, how and for how long, what their answers mean, whether a classic
// letter is due by a verified network time, whether a password opens it,
// and every rule of the recovery key (letters/recovery.h). The page only
// fetches, times, shows and saves.
//
// One letter at a time: page_read puts a fresh LetterRead in place of the
// last; page_relay_answer keeps its round's verified signature, or the
// network time; page_open gives the letter, or page_open_with_key with the
// sealer's recovery key at any time, after which page_reseal seals it
// again. Sealing keeps nothing: page_seal and page_reseal are given the
// recovery key's recipient each time.
//
// Every export's outcome reaches the page one way: it returns 0 when it did
// what it was asked (kDone) and 1 when it did not (kNotDone), and then the
// info names why, {"cause": "…"}. What it found goes in the info buffer as
// one JSON object, bytes (a letter, a sealed file, a key file) in the out
// buffer; both stay valid until the next call. The few exports that give a
// number the page computes with (a tally, a turn, a cap) return it as it is.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "letters/age_letter.h"
#include "letters/horizon.h"
#include "letters/letter_contents.h"
#include "letters/letter_kind.h"
#include "letters/recovery.h"
#include "runtime/datetime.h"
#include "runtime/platform.h"
#include "runtime/text.h"
#include "runtime/utf8.h"
#include "seal/inspection.h"
#include "seal/sealfile.h"
#include "seal/sealing.h"
#include "seal/unlock.h"
#include "strong/age_x25519.h"
#include "strong/beacon.h"
#include "strong/chain.h"
#include "strong/encoding.h"
#include "strong/letter_archive.h"
#include "strong/relays.h"
#include "strong/secrets.h"
#include "strong/strong_file.h"
#include "strong/strong_seal.h"
#include "strong/tlock.h"
#include "strong/zip.h"

#define PAGE_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace vesperin {
namespace {

// ---- The info buffer: one small JSON object per call ----

// A letter's 1,000 files, each a name of at most 300 bytes (100 UTF-16
// units of three bytes each) with its place, fit; 9 relays of 200 bytes and
// a chain many times over.
constexpr int32_t kInfoBytes = 512 * 1024;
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

void Key(const char* key) {
    if (!g_firstMember) Put(",");
    g_firstMember = false;
    Put("\"");
    Put(key);
    Put("\":");
}

// A JSON string: UTF-8 as it is (a key file's name), printable ASCII as it
// is; quotes, backslashes, control characters and every byte of a text that
// is no UTF-8 (a relay a file names may hold any) as escapes.
void PutString(BytesRef s) {
    Put("\"");
    static const char kHex[] = "0123456789abcdef";
    const bool utf8 = IsUtf8(s);
    for (int32_t i = 0; i < s.n; ++i) {
        const uint8_t c = s.p[i];
        if (c == '"' || c == '\\') {
            const char escaped[2] = {'\\', static_cast<char>(c)};
            Put(escaped, 2);
        } else if ((c >= 0x20 && c < 0x7F) || (c >= 0x80 && utf8)) {
            Put(reinterpret_cast<const char*>(&c), 1);
        } else {
            const char escaped[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            Put(escaped, 6);
        }
    }
    Put("\"");
}

void String(const char* key, BytesRef value) {
    Key(key);
    PutString(value);
}
void String(const char* key, const char* value) { String(key, TextBytes(value)); }
void Bool(const char* key, bool value) {
    Key(key);
    Put(value ? "true" : "false");
}
// Whole numbers the page takes as numbers: times in seconds, chain periods
// and tallies stay far below 2^53.
void Number(const char* key, int64_t value) {
    Key(key);
    char digits[24];
    if (value < 0) {
        Put("-");
        value = -value;
    }
    Put(digits, WriteDecimal(static_cast<uint64_t>(value), digits));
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
// Where `part` lies in the block at `base`: [start, length].
void Place(const char* key, const uint8_t* base, BytesRef part) {
    Key(key);
    Put("[");
    char digits[24];
    Put(digits, WriteDecimal(part.n > 0 ? static_cast<uint64_t>(part.p - base) : 0, digits));
    Put(",");
    Put(digits, WriteDecimal(static_cast<uint64_t>(part.n), digits));
    Put("]");
}
void Recipient(const char* key, const uint8_t recipient[kX25519Bytes]) {
    String(key, X25519RecipientText(recipient).c_str());
}
void Relays(const char* key, const BytesRef* relays, int32_t count) {
    Key(key);
    Put("[");
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) Put(",");
        PutString(relays[i]);
    }
    Put("]");
}

// ---- Results: one way for every export ----

constexpr int32_t kDone = 0;
constexpr int32_t kNotDone = 1;

// Ends the info with the outcome: kDone, or kNotDone and why.
int32_t Done() {
    Put("}");
    return kDone;
}
int32_t NotDone(const char* cause) {
    String("cause", cause);
    Put("}");
    return kNotDone;
}

// ---- What the core holds between calls ----

ByteSet g_out;  // the letter opened, the file sealed or a new key's file

void WipeOut() {
    if (g_out.Length() > 0) WipeBytes(g_out.MutableData(), g_out.Length());
    g_out = ByteSet();
}

enum class Kind { kNone, kStrong, kAge, kClassic };

// The letter being read: what page_read found in its file, its round's
// verified signature once a relay gave it, and what its recovery key opened.
// A fresh one takes its place by one assignment (page_read, page_forget),
// which wipes the last one's secrets: the signature is overwritten, and
// KeyOpened wipes its text as it gives it up.
struct LetterRead {
    Kind kind = Kind::kNone;
    ByteSet file;              // a strong or classic file as given
    StrongLetter strong{};     // views into `file`
    AgeLetter age{};           // a bare age file, its armor taken off (age.binary)
    SealContents classic;
    bool classicOpensAtOnce = false;  // a stamp that does not convert: the viewer takes it as due
    uint64_t round = 0;
    bool chainKnown = false;
    ChainInfo chain{};         // the strong tail's, or the known chain a bare age file names
    bool haveSignature = false;
    uint8_t signature[kG1Bytes] = {};
    KeyOpened key;             // result kOpened once the recovery key opened its lock
};
LetterRead g_letter;

// The time sources the person gave: the chain under "time sources" (the
// clock of classic letters and the chain letters are sealed to), and the
// time of the newest verified beacon of the time chain so far.
struct TimeSources {
    bool customChainSet = false;
    ChainInfo customChain{};
    bool haveNetworkTime = false;
    int64_t networkTime = 0;  // seconds since 1970 UTC
};
TimeSources g_time;

const ChainInfo& TimeChain() {
    static const ChainInfo quicknet = QuicknetChain();
    return g_time.customChainSet ? g_time.customChain : quicknet;
}
const ChainInfo* GivenChain() { return g_time.customChainSet ? &g_time.customChain : nullptr; }

bool OpenedByKey() { return g_letter.key.result == OpenResult::kOpened; }

void Forget() {
    WipeOut();
    g_letter = LetterRead();
}

bool StartsWith(BytesRef bytes, const char* prefix) {
    const int32_t n = static_cast<int32_t>(std::strlen(prefix));
    return bytes.n >= n && std::memcmp(bytes.p, prefix, static_cast<size_t>(n)) == 0;
}

// The non-empty lines of a text, at most `most` of them; the count.
int32_t SplitLines(BytesRef text, BytesRef* lines, int32_t most) {
    int32_t count = 0;
    for (int32_t start = 0; start < text.n && count < most;) {
        int32_t end = start;
        while (end < text.n && text.p[end] != '\n') ++end;
        if (end > start) lines[count++] = BytesRef(text.p + start, end - start);
        start = end + 1;
    }
    return count;
}

void DescribeChain(const ChainInfo& chain) {
    Hex("chain", chain.hash, kChainHashBytes);
    Number("genesis", chain.genesis);
    Number("period", chain.period);
    Bool("quicknet", IsQuicknet(chain));
}

void DescribeOpening(const ChainInfo& chain, uint64_t round) {
    int64_t moment = 0;
    Round("round", round);
    if (RoundTime(chain, round, &moment)) Number("opens", moment);
}

// ---- Causes: the names the page's words follow ----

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

const char* ChainCause(ChainInfoProblem problem) {
    switch (problem) {
        case ChainInfoProblem::kNone:
        case ChainInfoProblem::kNotJson: break;
        case ChainInfoProblem::kOtherScheme: return "other-scheme";
        case ChainInfoProblem::kBadPublicKey: return "bad-public-key";
        case ChainInfoProblem::kBadPeriod: return "bad-period";
        case ChainInfoProblem::kBadGenesis: return "bad-genesis";
        case ChainInfoProblem::kBadHash: return "bad-hash";
        case ChainInfoProblem::kBadGroupHash: return "bad-group-hash";
        case ChainInfoProblem::kBadBeaconId: return "bad-beacon-id";
        case ChainInfoProblem::kHashNotOfValues: return "hash-not-of-values";
    }
    return "not-json";
}

const char* RecipientCause(RecipientProblem problem) {
    switch (problem) {
        case RecipientProblem::kNone:
        case RecipientProblem::kNotRecipient: break;
        case RecipientProblem::kEmpty: return "empty";
        case RecipientProblem::kWrongCase: return "wrong-case";
        case RecipientProblem::kBadChecksum: return "bad-checksum";
        case RecipientProblem::kSecretKey: return "secret-key";
        case RecipientProblem::kUnusable: return "unusable";
    }
    return "not-recipient";
}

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

const char* OpenCause(OpenResult result) {
    switch (result) {
        case OpenResult::kOpened: break;
        case OpenResult::kWrongPassword: return "wrong-password";
        case OpenResult::kTooMuchMemory: return "too-much-memory";
        case OpenResult::kNotTheKey: return "not-the-key";
        case OpenResult::kDamaged: break;
    }
    return "damaged";
}

// Why a file's name is refused (CheckZipName), as the page's words name it.
const char* NameCause(ZipNameProblem problem) {
    switch (problem) {
        case ZipNameProblem::kNone: break;
        case ZipNameProblem::kEmpty: return "empty";
        case ZipNameProblem::kTooLong: return "too-long";
        case ZipNameProblem::kNotUtf8: return "not-utf8";
        case ZipNameProblem::kControlCharacter: return "control";
        case ZipNameProblem::kReservedCharacter: return "reserved";
        case ZipNameProblem::kReorderingCharacter: return "reordering";
        case ZipNameProblem::kTrailingDotOrSpace: return "trailing";
        case ZipNameProblem::kDeviceName: return "device";
    }
    return "none";
}

const char* SealCause(StrongSealProblem problem) {
    switch (problem) {
        case StrongSealProblem::kNone: break;
        case StrongSealProblem::kLetterNotUtf8: return "letter-not-utf8";
        case StrongSealProblem::kLetterHasZero: return "letter-zero";
        case StrongSealProblem::kLetterTooLong: return "letter-too-long";
        case StrongSealProblem::kPasswordNotUtf8: return "password-not-utf8";
        case StrongSealProblem::kBadRelays: return "bad-relays";
        case StrongSealProblem::kBadChain: return "bad-chain";
        case StrongSealProblem::kBadRound: return "bad-round";
        case StrongSealProblem::kBadViewerImage: return "bad-viewer";
        case StrongSealProblem::kBadRecoveryKey: return "unusable";
        case StrongSealProblem::kBadPasswordLayer: return "bad-password-layer";
        case StrongSealProblem::kNoRandomness: return "no-randomness";
        case StrongSealProblem::kDidNotReadBack: break;
    }
    return "did-not-read-back";
}

// ---- Reading ----

// The file as given kept as the letter's: copied, unless it is the block
// page_letter_block gave, which the core already holds.
void KeepFile(BytesRef bytes) {
    if (bytes.p != g_letter.file.Data()) g_letter.file = ByteSet::FromBytes(bytes.p, bytes.n);
}

int32_t ReadStrong(BytesRef bytes) {
    KeepFile(bytes);
    ReadStrongLetter(g_letter.file, &g_letter.strong);
    const StrongLetter& strong = g_letter.strong;
    if (strong.problem != StrongFileProblem::kNone) {
        String("kind", "damaged");
        return NotDone(StrongCause(strong.problem));
    }
    g_letter.kind = Kind::kStrong;
    g_letter.round = strong.round;
    g_letter.chain = strong.file.tail.chain;
    g_letter.chainKnown = true;
    String("kind", "strong");
    DescribeChain(g_letter.chain);
    DescribeOpening(g_letter.chain, g_letter.round);
    Bool("password", strong.file.tail.password);
    // The key its sealer kept, which opens it at any time.
    Bool("recovery", strong.file.tail.recovery.n > 0);
    if (strong.file.tail.recovery.n > 0) String("recovery_recipient", strong.file.tail.recovery);
    Relays("relays", strong.file.tail.relays, strong.file.tail.relayCount);
    return Done();
}

// A bare tlock age file, binary or armored: drand's tools' own format, as
// `vesperin export` writes it. It names its round and chain but no relay,
// and whether a password layer is inside shows only once it is open.
int32_t ReadAge(BytesRef file) {
    AgeLetter& letter = g_letter.age;
    ReadAgeLetter(file, &letter);
    const char* damaged = nullptr;
    const char* none = nullptr;
    switch (letter.problem) {
        case AgeLetterProblem::kNone: break;
        case AgeLetterProblem::kBadArmor: damaged = "armor"; break;
        case AgeLetterProblem::kOtherVersion: none = "age-version"; break;
        case AgeLetterProblem::kBadHeader: damaged = "age-header"; break;
        // A whole age file, but for a key or password, not for a round.
        case AgeLetterProblem::kNotTimelocked: none = "not-tlock"; break;
    }
    if (damaged != nullptr || none != nullptr) {
        String("kind", damaged != nullptr ? "damaged" : "none");
        return NotDone(damaged != nullptr ? damaged : none);
    }
    g_letter.kind = Kind::kAge;
    g_letter.round = letter.round;
    g_letter.chainKnown = ChainOfAgeLetter(letter, GivenChain(), &g_letter.chain);
    String("kind", "age");
    // Other stanzas beside the lock, each a way in without drand: named.
    Key("others");
    Put("[");
    bool x25519 = false;
    for (int32_t i = 0; i < letter.others.typeCount; ++i) {
        if (i > 0) Put(",");
        Put("{\"type\":");
        PutString(letter.others.types[i]);
        Put(",\"count\":");
        char digits[12];
        Put(digits, WriteDecimal(static_cast<uint64_t>(letter.others.counts[i]), digits));
        Put("}");
        x25519 = x25519 || SameBytes(letter.others.types[i], TextBytes("X25519"));
    }
    Put("]");
    // An X25519 stanza beside the lock: a recovery key may open it now.
    Bool("recovery", x25519);
    Bool("chain_known", g_letter.chainKnown);
    if (g_letter.chainKnown) {
        DescribeChain(g_letter.chain);
        DescribeOpening(g_letter.chain, g_letter.round);
    } else {
        Hex("chain", letter.chainHash, kChainHashBytes);
        Round("round", g_letter.round);
    }
    return Done();
}

// A classic sealed file, read as the viewer reads itself and checked
// against the form the builder writes. The viewer never refuses one; the
// page says "damaged" where the viewer would show an empty, cut or garbled
// letter, so that no part of a letter is ever shown as if it were whole.
// The head before the payload is the viewer's program, which the page does
// not need: a changed head alone does not stop the letter.
int32_t ReadClassic(BytesRef file) {
    const SealInspection inspection = InspectSealedFile(file);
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
        return NotDone(cause);
    }
    g_letter.kind = Kind::kClassic;
    KeepFile(file);
    g_letter.classic = ReadSeal(g_letter.file);
    String("kind", "classic");
    Bool("password", inspection.passwordSet);
    // A stamp that does not convert (an earlier builder's password holding
    // "----" moved part of it there): the viewer takes it as due at once.
    // It is not shown, since it may hold part of the password.
    g_letter.classicOpensAtOnce = (inspection.problems & kProblemStampUnreadable) != 0;
    if (g_letter.classicOpensAtOnce) {
        Bool("opens_at_once", true);
    } else {
        Hex("stamp", g_letter.classic.unlockStamp.Data(), g_letter.classic.unlockStamp.Length());
        Number("opens", SecondsFromDateTime(inspection.opens) - kViewerClockOffsetSeconds);
    }
    return Done();
}

// A file that is no letter, and what it is: "program", "key-file" (a
// recovery key chosen where the letter belongs is named as such) or
// "not-sealed".
int32_t NotALetter(BytesRef bytes) {
    IdentityFile identities;
    ReadIdentityFile(bytes, &identities);
    String("kind", "none");
    return NotDone(StartsWith(bytes, "MZ")                                   ? "program"
                   : identities.problem == IdentityFileProblem::kNone ? "key-file"
                                                                      : "not-sealed");
}

// ---- Opening ----

// Whether a classic letter is due by the newest verified network time:
// null when it is, else why not ("no-time", "too-early").
const char* ClassicNotDue() {
    if (g_letter.kind != Kind::kClassic) return "no-time";
    if (g_letter.classicOpensAtOnce) return nullptr;
    if (!g_time.haveNetworkTime) return "no-time";
    const DateTime now = ViewerClockFromUtc(DateTimeFromSeconds(g_time.networkTime));
    return IsUnlockDue(BytesToText(g_letter.classic.unlockStamp), now) ? nullptr : "too-early";
}

// A letter opened, or why not: its words go to the out buffer. A letter
// with files (a strong one's tail says so, a bare age letter's plain text
// reads whole as a letter's archive) gives its words and says how many
// files it holds ({"files": n}); one whose files do not read is damaged
// ("damaged-files"), and gives nothing.
int32_t Give(Opened opened) {
    if (opened.result != OpenResult::kOpened) return NotDone(OpenCause(opened.result));
    LetterContents contents;
    if (g_letter.kind == Kind::kStrong) {
        ContentsOfStrongLetter(g_letter.strong.file.tail, opened.plain, &contents);
    } else {
        ContentsOfBareLetter(opened.plain, &contents);
    }
    if (contents.damaged) {
        WipeBytes(opened.plain.MutableData(), opened.plain.Length());
        return NotDone("damaged-files");
    }
    if (contents.files) {
        // The archive stays whole in the out buffer, and the page takes
        // views of it: the words and each file by their place, never a
        // second copy of each.
        const uint8_t* base = opened.plain.Data();
        Number("files", contents.fileCount);
        Place("words", base, contents.words);
        Key("entries");
        Put("[");
        for (int32_t i = 0; i < contents.fileCount; ++i) {
            const ZipEntry& entry = contents.fileEntries[i];
            if (i > 0) Put(",");
            g_firstMember = true;
            Put("{");
            String("name", entry.name);
            Place("bytes", base, entry.data);
            Put("}");
        }
        Put("]");
        g_firstMember = false;
    }
    g_out = std::move(opened.plain);
    return Done();
}

int32_t OpenAge(BytesRef password, bool withPassword) {
    Opened outer = OpenTlockAgeFile(g_letter.age.binary, g_letter.signature);
    if (outer.result != OpenResult::kOpened || !IsPasswordLayer(outer.plain)) return Give(std::move(outer));
    Bool("password", true);
    const int32_t code = withPassword ? Give(OpenPasswordLayer(outer.plain, password)) : NotDone("needs-password");
    WipeBytes(outer.plain.MutableData(), outer.plain.Length());
    return code;
}

int32_t OpenClassic(BytesRef password, bool withPassword) {
    if (ClassicNotDue() != nullptr) return NotDone("not-yet");
    const Text stored = BytesToText(g_letter.classic.storedPassword);
    if (CompareTexts(stored, kNoPasswordMark) != 0) {
        if (!withPassword) return NotDone("needs-password");
        if (!IsPasswordAccepted(stored, ReadTextFromBytes(password))) return NotDone("wrong-password");
    }
    g_out = TextToBytes(ReadSealedMessage(g_letter.classic.payloadBody));
    return Done();
}

// The letter the recovery key opened: at once, or through its password
// layer (the rule is letters/recovery.h's).
int32_t OpenByKey(BytesRef password, bool withPassword) {
    if (!g_letter.key.passwordLayer) return Give(LetterOpenedByKey(g_letter.key, BytesRef()));
    Bool("password", true);
    if (!withPassword) return NotDone("needs-password");
    return Give(LetterOpenedByKey(g_letter.key, password));
}

// ---- Sealing ----

// The strong viewer's image the page carries, or without one a placeholder
// head: the file is then for its age file only.
BytesRef ViewerImage(const uint8_t* image, int32_t length) {
    static const uint8_t kPlaceholderHead[kMinViewerImageBytes] = {'M', 'Z'};
    return length > 0 ? BytesRef(image, length) : BytesRef(kPlaceholderHead, kMinViewerImageBytes);
}

// A file to seal as the page describes it, one row of doubles each (a
// double holds every address and length of a 32-bit module and every
// second of the form's years): its name's address and length (UTF-8), its
// bytes' address and length, and when it last changed in seconds since
// 1970 on the sealer's clock.
constexpr int32_t kFileTableColumns = 5;

LetterFile FileOfTable(const double* row) {
    const auto address = [](double d) { return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(d)); };
    LetterFile file;
    file.name = BytesRef(address(row[0]), static_cast<int32_t>(row[1]));
    file.bytes = BytesRef(address(row[2]), static_cast<int32_t>(row[3]));
    const double local = row[4];
    if (local >= 0 && local < 9.2e12) file.modified = ZipTimeFromSeconds(static_cast<int64_t>(local));
    return file;
}

// A moment the double does not hold as a whole second of int64 is no moment.
uint64_t RoundOfMoment(const ChainInfo& chain, double moment) {
    return moment >= -9.2e18 && moment <= 9.2e18 ? RoundAt(chain, static_cast<int64_t>(moment)) : 0;
}

// Seals what `request` holds and describes it: kDone with the file in the
// out buffer and info {"round", "opens", "age_start", "age_length", "exe",
// "recovery_recipient" when it names a key}; else the seal's cause.
int32_t SealAndDescribe(const StrongSealRequest& request, bool exe) {
    StrongSealed sealed = SealStrong(request, SystemRandom());
    if (sealed.problem == StrongSealProblem::kDidNotReadBack && sealed.files != SealFilesProblem::kNone) {
        // The files the reader would refuse: which one and why.
        Number("file", sealed.badFile);
        switch (sealed.files) {
            case SealFilesProblem::kTooManyFiles: return NotDone("too-many-files");
            case SealFilesProblem::kTooLarge: return NotDone("too-large");
            case SealFilesProblem::kBadName: String("name", NameCause(sealed.badName)); return NotDone("bad-name");
            case SealFilesProblem::kSameName: return NotDone("same-name");
            case SealFilesProblem::kBadTime:
            case SealFilesProblem::kNone: break;
        }
        return NotDone("bad-time");
    }
    if (sealed.problem != StrongSealProblem::kNone) return NotDone(SealCause(sealed.problem));
    StrongFile file;
    ReadStrongFile(sealed.file, &file);
    DescribeOpening(request.chain, request.round);
    Number("age_start", file.ageFile.p - sealed.file.Data());
    Number("age_length", file.ageFile.n);
    Bool("exe", exe);
    if (file.tail.recovery.n > 0) String("recovery_recipient", file.tail.recovery);
    g_out = std::move(sealed.file);
    return Done();
}

// What a reseal names: the relays the person added under "time sources"
// first (`given`, one per line), then those the letter keeps by the rule of
// letters/recovery.h, each once; up to one more than a file holds, so that
// too many are refused rather than cut. The count.
int32_t ResealRelays(BytesRef given, const ResealDefaults& defaults, BytesRef* relays) {
    int32_t count = SplitLines(given, relays, kMaxRelays + 1);
    for (int32_t i = 0; i < defaults.relayCount && count <= kMaxRelays; ++i) {
        bool named = false;
        for (int32_t j = 0; j < count; ++j) named = named || SameBytes(relays[j], defaults.relays[i]);
        if (!named) relays[count++] = defaults.relays[i];
    }
    return count;
}

// What a reseal of the letter the key opened keeps unless told otherwise,
// or why there is none: "not-opened-by-key", "unknown-chain".
const char* ResealDefaultsOrCause(ResealDefaults* defaults) {
    if (!OpenedByKey()) return "not-opened-by-key";
    ResealDefaultsOf(g_letter.kind == Kind::kStrong ? &g_letter.strong : nullptr,
                     g_letter.kind == Kind::kAge ? &g_letter.age : nullptr, GivenChain(), g_letter.key, defaults);
    return defaults->chainKnown ? nullptr : "unknown-chain";
}

// The recovery key a seal names: none for an empty text, else the
// recipient read by the one rule (letters/recovery.h), or why it is none.
const char* SealRecipient(BytesRef text, bool* named, uint8_t key[kX25519Bytes]) {
    const RecipientProblem problem = ReadRecipientText(text, key);
    *named = problem != RecipientProblem::kEmpty;
    return problem == RecipientProblem::kNone || problem == RecipientProblem::kEmpty ? nullptr
                                                                                      : RecipientCause(problem);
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
PAGE_EXPORT(page_wipe_out) void PageWipeOut() { WipeOut(); }

// ---- Time sources ----

// The chain of "time sources": its drand /info JSON, or nothing for
// quicknet again. Info {"chain", "genesis", "period", "quicknet"} of the
// time chain; not done: the chain's fault ("not-json", "other-scheme", …),
// and the time chain stays as it was.
PAGE_EXPORT(page_set_chain) int32_t PageSetChain(const uint8_t* json, int32_t length) {
    Begin();
    if (length > 0) {
        ChainInfo chain{};
        const ChainInfoProblem problem = ReadChainInfo(BytesRef(json, length), &chain);
        if (problem != ChainInfoProblem::kNone) return NotDone(ChainCause(problem));
        g_time.customChain = chain;
    }
    g_time.customChainSet = length > 0;
    g_time.haveNetworkTime = false;
    DescribeChain(TimeChain());
    return Done();
}

// The largest file the page takes as a letter, in bytes: a letter with
// files at its limit, with the viewer's image, the tail, the age headers
// and each layer's 16 bytes per 64 KiB chunk, and room to spare.
PAGE_EXPORT(page_file_max_bytes) int32_t PageFileMaxBytes() { return kLetterWithFilesMaxBytes + 16 * 1024 * 1024; }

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
PAGE_EXPORT(page_default_relays) int32_t PageDefaultRelays() {
    Begin();
    BytesRef relays[kDefaultRelayCount];
    for (int32_t i = 0; i < kDefaultRelayCount; ++i) relays[i] = TextBytes(kDefaultRelays[i]);
    Relays("relays", relays, kDefaultRelayCount);
    return Done();
}

// The URL `relay` is asked: info {"url"}. Not done when a letter's chain is
// unknown ("unknown-chain": there is nothing to ask for), or for a relay
// longer than the info buffer safely holds ("too-long"; a file's are at
// most 200 bytes).
PAGE_EXPORT(page_relay_url) int32_t PageRelayUrl(const uint8_t* relay, int32_t length, int32_t which) {
    Begin();
    const bool letterChain = which == 0 || which == 1;
    if (letterChain && !g_letter.chainKnown) return NotDone("unknown-chain");
    if (length > kInfoBytes / 8) return NotDone("too-long");
    const BytesRef given(relay, length);
    const uint8_t* hash = letterChain ? g_letter.chain.hash : TimeChain().hash;
    String("url", (which == 0 ? BeaconUrl(given, hash, g_letter.round) : LatestBeaconUrl(given, hash)).c_str());
    return Done();
}

// A relay's answer judged: `status` 0 for none at all (the fetch failed,
// timed out or was cut at the cap), `tally` as the last call gave it (0
// before the first). A beacon is believed only when its signature verifies.
// Info {"tally"}: the new tally. Done for a beacon, info {"round", "time"};
// else the cause: "not-yet", "no-chain", "bad-beacon" or "no-answer".
PAGE_EXPORT(page_relay_answer) int32_t PageRelayAnswer(int32_t status, const uint8_t* body, int32_t length,
                                                       int32_t which, uint32_t tally) {
    Begin();
    const bool letterChain = which == 0 || which == 1;
    const ChainInfo& chain = letterChain ? g_letter.chain : TimeChain();
    const BytesRef bytes(body, length);
    uint8_t signature[kG1Bytes];
    uint64_t round = g_letter.round;
    RelayAnswer answer = RelayAnswer::kNoAnswer;
    if (!letterChain || g_letter.chainKnown) {
        answer = which == 0 ? JudgeRelayAnswer(status, bytes, chain, round, signature)
                            : JudgeLatestAnswer(status, bytes, chain, &round);
    }
    int64_t time = 0;
    // A round whose time the calendar cannot hold is no clock.
    if (answer == RelayAnswer::kBeacon && !RoundTime(chain, round, &time)) answer = RelayAnswer::kBadBeacon;
    if (answer == RelayAnswer::kBeacon && which == 0) {
        std::memcpy(g_letter.signature, signature, kG1Bytes);
        g_letter.haveSignature = true;
    }
    if (answer == RelayAnswer::kBeacon && which == 2 && (!g_time.haveNetworkTime || time > g_time.networkTime)) {
        g_time.networkTime = time;
        g_time.haveNetworkTime = true;
    }
    RelayTally next(tally);
    next.Add(answer);
    Number("tally", next.Seen());
    switch (answer) {
        case RelayAnswer::kBeacon:
            Round("round", round);
            Number("time", time);
            return Done();
        case RelayAnswer::kNotYet: return NotDone("not-yet");
        case RelayAnswer::kBadBeacon: return NotDone("bad-beacon");
        case RelayAnswer::kNoChain: return NotDone("no-chain");
        case RelayAnswer::kNoAnswer: break;
    }
    return NotDone("no-answer");
}

// How long relay `asked` of `count` may take, `elapsedMs` after the asking
// began; 0 when the asking is over.
PAGE_EXPORT(page_relay_turn) uint32_t PageRelayTurn(uint32_t tally, int32_t asked, int32_t count, uint32_t elapsedMs) {
    return RelayTurnMs(RelayTally(tally), asked, count, elapsedMs);
}

// What the answers add up to: done when a relay gave a verified beacon; else
// "not-yet", "unverified" (beacons that do not verify) or "no-answer".
PAGE_EXPORT(page_relay_verdict) int32_t PageRelayVerdict(uint32_t tally) {
    Begin();
    switch (RelayTally(tally).Verdict()) {
        case RelayVerdict::kBeacon: return Done();
        case RelayVerdict::kNotYet: return NotDone("not-yet");
        case RelayVerdict::kUnverified: return NotDone("unverified");
        case RelayVerdict::kNoAnswer: break;
    }
    return NotDone("no-answer");
}

// ---- Reading and opening ----

namespace vesperin {
namespace {

// What page_read says of `bytes` (the page's, or the letter's own block).
int32_t ReadLetter(BytesRef bytes) {
    Begin();
    if (bytes.n == 0) {
        String("kind", "none");
        return NotDone("empty");
    }
    int32_t code = kNotDone;
    switch (KindOfLetter(bytes)) {
        case LetterKind::kStrong: code = ReadStrong(bytes); break;
        case LetterKind::kAge: code = ReadAge(bytes); break;
        case LetterKind::kClassic: code = ReadClassic(bytes); break;
        case LetterKind::kNone: code = NotALetter(bytes); break;
    }
    // A damaged file, or none, leaves nothing behind.
    if (code != kDone) g_letter = LetterRead();
    return code;
}

}  // namespace
}  // namespace vesperin

// Takes a copy of the file and says what it is: info {"kind": "strong",
// "age" or "classic", …}; not done, info {"kind": "damaged" or "none"} and
// the cause.
PAGE_EXPORT(page_read) int32_t PageRead(const uint8_t* file, int32_t length) {
    Forget();
    return ReadLetter(BytesRef(file, length));
}

// A block of `length` bytes for the next letter, in place of the last one
// (which leaves memory): the page fills it from the file as the browser
// reads it, then page_read_block reads it where it is, so that neither the
// page nor the core holds a second copy of a large letter. Null for a
// length the core never takes.
PAGE_EXPORT(page_letter_block) uint8_t* PageLetterBlock(int32_t length) {
    Forget();
    if (length <= 0 || length > PageFileMaxBytes()) return nullptr;
    g_letter.file = ByteSet::Make(length);
    return g_letter.file.MutableData();
}

// Reads the letter page_letter_block's block holds, as page_read does.
PAGE_EXPORT(page_read_block) int32_t PageReadBlock() { return ReadLetter(g_letter.file); }

// The classic decision on the newest verified network time: done when due;
// else "no-time" or "too-early".
PAGE_EXPORT(page_classic_state) int32_t PageClassicState() {
    Begin();
    const char* notDue = ClassicNotDue();
    return notDue != nullptr ? NotDone(notDue) : Done();
}

// Opens the letter read last, by its round's verified signature or, once
// page_open_with_key opened its lock, by the recovery key. `withPassword` 0
// asks whether a password is needed before anything is typed; 1 tries the
// password given (UTF-8 for strong and age files, GBK for classic ones).
// Done with the letter in the out buffer (UTF-8 for strong and age, GBK for
// classic); else "needs-password", "wrong-password", "not-yet" (no verified
// signature, or not due by a verified time), "too-much-memory" or
// "damaged" ("damaged-files": a letter whose files do not read). Info {"password": true}
// when a password layer showed; {"files": n} for a letter with files, whose
// words alone are in the out buffer.
PAGE_EXPORT(page_open) int32_t PageOpen(const uint8_t* password, int32_t length, int32_t withPassword) {
    Begin();
    WipeOut();
    const BytesRef typed(password, length);
    switch (g_letter.kind) {
        case Kind::kClassic: return OpenClassic(typed, withPassword != 0);
        case Kind::kStrong:
        case Kind::kAge:
            if (OpenedByKey()) return OpenByKey(typed, withPassword != 0);
            if (!g_letter.haveSignature) return NotDone("not-yet");
            if (g_letter.kind == Kind::kAge) return OpenAge(typed, withPassword != 0);
            if (g_letter.strong.file.tail.password) {
                Bool("password", true);
                if (withPassword == 0) return NotDone("needs-password");
            }
            return Give(OpenStrongLetter(g_letter.strong, g_letter.signature, typed));
        case Kind::kNone: break;
    }
    return NotDone("damaged");
}

// Opens the lock of the strong or age letter read last with a recovery key
// (`file`: an identity file, as age-keygen writes it), at any time and
// asking no relay, by the rules of letters/recovery.h. Info {"recipient"}:
// the key that opened it. Then as page_open: done with the letter, or
// "needs-password" (page_open then takes the password). Not opened:
// "not-the-key" when no identity of the file opens it; "too-large",
// "bad-line", "bad-key" or "no-identity" with the "line", for a file that
// is no identity file; "damaged". A key that opens nothing leaves the
// letter as it was: its signature, if a relay gave it, stays.
PAGE_EXPORT(page_open_with_key) int32_t PageOpenWithKey(const uint8_t* file, int32_t length) {
    Begin();
    WipeOut();
    if (g_letter.kind != Kind::kStrong && g_letter.kind != Kind::kAge) return NotDone("damaged");
    IdentityFile identities;
    ReadIdentityFile(BytesRef(file, length), &identities);
    if (identities.problem != IdentityFileProblem::kNone) {
        if (identities.line > 0) Number("line", identities.line);
        return NotDone(IdentityCause(identities.problem));
    }
    KeyOpened opened;
    if (g_letter.kind == Kind::kStrong) {
        OpenStrongWithKey(g_letter.strong, identities, &opened);
    } else {
        OpenAgeWithKey(g_letter.age.binary, identities, &opened);
    }
    if (opened.result != OpenResult::kOpened) return NotDone(OpenCause(opened.result));
    g_letter.key = std::move(opened);
    Recipient("recipient", g_letter.key.opener);
    return OpenByKey(BytesRef(), false);
}

// The letter read last, and all that was opened of it, leaves memory.
PAGE_EXPORT(page_forget) void PageForget() { Forget(); }

// ---- Sealing ----

// How far ahead a strong letter to `moment` may open from `now` (both
// seconds since 1970 UTC), with a recovery key or without: the core's one
// horizon rule. Done when near; else "far" (sealed after a warning),
// "too-far" (refused), or "beyond" (past the limit, allowed because the
// letter names a recovery key: sealed after a warning of its own).
PAGE_EXPORT(page_horizon) int32_t PageHorizon(double moment, double now, int32_t withKey) {
    Begin();
    // Seconds a double holds as int64; beyond them a moment is past every bound.
    const auto seconds = [](double s) {
        return s >= -9.2e18 && s <= 9.2e18 ? static_cast<int64_t>(s) : (s > 0 ? INT64_MAX / 2 : INT64_MIN / 2);
    };
    switch (HorizonOf(seconds(moment), seconds(now))) {
        case StrongHorizon::kNear: return Done();
        case StrongHorizon::kFar: return NotDone("far");
        case StrongHorizon::kTooFar: break;
    }
    return NotDone(HorizonAllows(StrongHorizon::kTooFar, withKey != 0) ? "beyond" : "too-far");
}

// A recipient as a sealer typed or pasted it, read by the one rule
// (letters/recovery.h); nothing is kept. Done, info {"recipient"} as age
// writes it; else "empty", "wrong-case", "bad-checksum", "secret-key" (the
// secret, where its public key belongs), "unusable" (no identity could
// open its stanza, or anybody could) or "not-recipient".
PAGE_EXPORT(page_check_recipient) int32_t PageCheckRecipient(const uint8_t* text, int32_t length) {
    Begin();
    uint8_t key[kX25519Bytes];
    const RecipientProblem problem = ReadRecipientText(BytesRef(text, length), key);
    if (problem != RecipientProblem::kNone) return NotDone(RecipientCause(problem));
    Recipient("recipient", key);
    return Done();
}

// The files a letter is to carry, before any is read: `names` one after
// another (UTF-8), `lengths` each name's bytes, `count` of them, and
// `total` the bytes of the words and every file together. Each name is
// judged by the one rule of the archive (CheckZipName, SameZipName: none
// may be the words' own entry, or an earlier file's, to Windows), the count
// and the total by the letter's limits. Info {"max_files", "max_bytes",
// "problems": [{"file", "cause", "same_as" (an earlier file, or -1 for the
// words' entry)}]}: done when there is none. Files too many or too large
// are "too-many-files" and "too-large" with "file" -1.
PAGE_EXPORT(page_check_files) int32_t PageCheckFiles(const uint8_t* names, const int32_t* lengths, int32_t count,
                                                    double total) {
    Begin();
    Number("max_files", kLetterMaxFiles);
    Number("max_bytes", kLetterWithFilesMaxBytes);
    Key("problems");
    Put("[");
    bool any = false;
    const auto problem = [&any](int32_t file, const char* cause, int32_t sameAs) {
        if (any) Put(",");
        any = true;
        g_firstMember = true;
        Put("{");
        Number("file", file);
        String("cause", cause);
        if (sameAs != -2) Number("same_as", sameAs);
        Put("}");
    };
    if (count > kLetterMaxFiles) problem(-1, "too-many-files", -2);
    if (total > kLetterWithFilesMaxBytes) problem(-1, "too-large", -2);
    const int32_t judged = count < kLetterMaxFiles ? count : kLetterMaxFiles;
    // Where each name starts; the names that pass are compared in pairs
    // (at most a thousand: half a million comparisons of short texts).
    static bool named[kLetterMaxFiles];
    int32_t start = 0;
    for (int32_t i = 0; i < judged; ++i) {
        const BytesRef name(names + start, lengths[i]);
        const ZipNameProblem bad = CheckZipName(name);
        named[i] = bad == ZipNameProblem::kNone;
        if (!named[i]) {
            problem(i, NameCause(bad), -2);
        } else if (SameZipName(name, TextBytes(kLetterTextName))) {
            problem(i, "same-name", -1);
        } else {
            int32_t other = -2;
            for (int32_t j = 0, at = 0; j < i && other == -2; at += lengths[j], ++j) {
                if (named[j] && SameZipName(name, BytesRef(names + at, lengths[j]))) other = j;
            }
            if (other != -2) problem(i, "same-name", other);
        }
        start += lengths[i];
    }
    Put("]");
    g_firstMember = false;
    return any ? NotDone("files") : Done();
}

// A new recovery key, made here from the page's random source, with its
// file as letters/recovery.h writes it for the page: comments in the
// page's `language` (0 Chinese, 1 English) saying when it was made (`made`,
// the device's clock as the page writes it) and what to do with it, then
// the public key and the identity. The file goes to the out buffer, info
// {"recipient", "file_name"}; nothing is kept. Not done: "no-randomness",
// or "bad-time" for a `made` that would break a comment line.
PAGE_EXPORT(page_new_key) int32_t PageNewKey(const uint8_t* made, int32_t madeLength, int32_t language) {
    Begin();
    WipeOut();
    const KeyFileLanguage words = language == 0 ? KeyFileLanguage::kChinese : KeyFileLanguage::kEnglish;
    uint8_t identity[kX25519Bytes];
    if (!FillRandomBytes(identity, kX25519Bytes)) return NotDone("no-randomness");
    uint8_t recipient[kX25519Bytes];
    X25519Base(identity, recipient);
    ByteSet file = NewKeyFile(identity, words, SealingFront::kPage, BytesRef(made, madeLength), false);
    WipeBytes(identity, kX25519Bytes);
    if (file.Length() == 0) return NotDone("bad-time");
    Recipient("recipient", recipient);
    String("file_name", KeyFileName(words, recipient).c_str());
    g_out = std::move(file);
    return Done();
}

// Seals a letter (UTF-8) with an optional password (UTF-8, as typed) to
// the first round at or after `moment` (seconds since 1970 UTC) of the time
// chain, naming `relays` (URLs, one per line), around the strong viewer's
// image; beside the lock a stanza for `recipient` (age1…, as page_new_key
// gave it or the sealer pasted it), none when it is empty. Without an image
// (a page built without one) the file is built around a placeholder head
// and only its age file is for handing on. Done with the file in the out
// buffer and info {"round", "opens", "age_start", "age_length", "exe",
// "recovery_recipient"}; else the cause (a recipient's, or the seal's).
PAGE_EXPORT(page_seal) int32_t PageSeal(const uint8_t* letter, int32_t letterLength, const uint8_t* password,
                                        int32_t passwordLength, double moment, const uint8_t* relayLines,
                                        int32_t relayLinesLength, const uint8_t* image, int32_t imageLength,
                                        const uint8_t* recipient, int32_t recipientLength, const double* fileTable,
                                        int32_t fileCount) {
    Begin();
    WipeOut();
    bool named = false;
    uint8_t key[kX25519Bytes];
    const char* refused = SealRecipient(BytesRef(recipient, recipientLength), &named, key);
    if (refused != nullptr) return NotDone(refused);
    if (fileCount < 0 || fileCount > kLetterMaxFiles) {
        Number("file", -1);
        return NotDone("too-many-files");
    }
    BytesRef relays[kMaxRelays + 1];
    StrongSealRequest request{};
    request.letter = BytesRef(letter, letterLength);
    request.password = BytesRef(password, passwordLength);
    request.chain = TimeChain();
    request.relayCount = SplitLines(BytesRef(relayLines, relayLinesLength), relays, kMaxRelays + 1);
    request.relays = relays;
    request.round = RoundOfMoment(request.chain, moment);
    request.viewerImage = ViewerImage(image, imageLength);
    request.recoveryKey = named ? key : nullptr;
    LetterFile* files = nullptr;
    if (fileCount > 0) {
        files = static_cast<LetterFile*>(Allocate(static_cast<int32_t>(sizeof(LetterFile)) * fileCount));
        for (int32_t i = 0; i < fileCount; ++i) files[i] = FileOfTable(fileTable + i * kFileTableColumns);
        request.files = files;
        request.fileCount = fileCount;
    }
    const int32_t code = SealAndDescribe(request, imageLength > 0);
    Release(files);
    return code;
}

// What a reseal of the letter page_open_with_key opened keeps unless told
// otherwise (letters/recovery.h): info {"chain", "genesis", "period",
// "quicknet"} of its chain, {"relays"} it names (those of `relayLines`,
// added under "time sources", first), and {"recipient"}: the key that
// opened it. Not done: "not-opened-by-key", "unknown-chain" (a bare age
// letter of a chain the page was not given).
PAGE_EXPORT(page_reseal_defaults) int32_t PageResealDefaults(const uint8_t* relayLines, int32_t relayLinesLength) {
    Begin();
    ResealDefaults defaults;
    const char* cause = ResealDefaultsOrCause(&defaults);
    if (cause != nullptr) return NotDone(cause);
    DescribeChain(defaults.chain);
    BytesRef relays[kMaxRelays + 1];
    Relays("relays", relays, ResealRelays(BytesRef(relayLines, relayLinesLength), defaults, relays));
    Recipient("recipient", defaults.recoveryKey);
    return Done();
}

// Seals the letter page_open_with_key opened again, as it is: its text, or
// its password layer carried over whole (no password is asked), to the
// first round at or after `moment` of its chain, naming the relays
// page_reseal_defaults names for `relayLines`, around `image` as page_seal
// does; beside the lock a stanza for `recipient` (age1…), or, when it is
// empty, for the key that opened it. Done as page_seal; else the cause.
PAGE_EXPORT(page_reseal) int32_t PageReseal(double moment, const uint8_t* relayLines, int32_t relayLinesLength,
                                            const uint8_t* image, int32_t imageLength, const uint8_t* recipient,
                                            int32_t recipientLength) {
    Begin();
    WipeOut();
    ResealDefaults defaults;
    const char* cause = ResealDefaultsOrCause(&defaults);
    if (cause != nullptr) return NotDone(cause);
    bool named = false;
    uint8_t key[kX25519Bytes];
    const char* refused = SealRecipient(BytesRef(recipient, recipientLength), &named, key);
    if (refused != nullptr) return NotDone(refused);
    BytesRef relays[kMaxRelays + 1];
    StrongSealRequest request{};
    CarryOver(g_letter.key, &request);
    request.chain = defaults.chain;
    request.relayCount = ResealRelays(BytesRef(relayLines, relayLinesLength), defaults, relays);
    request.relays = relays;
    request.round = RoundOfMoment(request.chain, moment);
    request.viewerImage = ViewerImage(image, imageLength);
    request.recoveryKey = named ? key : defaults.recoveryKey;
    return SealAndDescribe(request, imageLength > 0);
}
