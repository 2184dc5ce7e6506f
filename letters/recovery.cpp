// The recovery key's rules: see letters/recovery.h.
#include "letters/recovery.h"

#include <cstring>

#include "letters/letter_contents.h"
#include "strong/bech32.h"
#include "strong/relays.h"
#include "strong/secrets.h"

namespace vesperin {
namespace {

constexpr char kRecipientStart[] = "age1";
constexpr char kIdentityStart[] = "AGE-SECRET-KEY-1";
constexpr char kPublicKeyComment[] = "# public key:";

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

BytesRef Trimmed(BytesRef text) {
    while (text.n > 0 && IsBlank(text.p[0])) text = BytesRef(text.p + 1, text.n - 1);
    while (text.n > 0 && IsBlank(text.p[text.n - 1])) text = BytesRef(text.p, text.n - 1);
    return text;
}

uint8_t Lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }

bool StartsWithAnyCase(BytesRef text, const char* prefix) {
    const int32_t n = static_cast<int32_t>(std::strlen(prefix));
    if (text.n < n) return false;
    for (int32_t i = 0; i < n; ++i) {
        if (Lower(text.p[i]) != Lower(static_cast<uint8_t>(prefix[i]))) return false;
    }
    return true;
}

bool HasUpperCase(BytesRef text) {
    for (int32_t i = 0; i < text.n; ++i) {
        if (text.p[i] >= 'A' && text.p[i] <= 'Z') return true;
    }
    return false;
}

void WipeWhole(ByteSet* bytes) {
    if (bytes->Length() > 0) WipeBytes(bytes->MutableData(), bytes->Length());
}

}  // namespace

// The builder: on. Its sealers work in a folder of their own on their own
// computer and are the least able to rescue a letter by other means; the key
// file is written beside the sealed file with no further step, and the
// notice says what it means. If drand stops, no letter sealed there is lost.
// The command line: off. A script says what it wants (--recovery-key,
// --new-recovery-key); a secret file that nobody named, or a key nobody
// asked to keep, would be a surprise, and a key written but not kept
// protects nothing.
// The page: off. It keeps nothing between visits: a key made there exists
// only once the sealer saves its file, so it is offered, never assumed, and
// an unsaved key is warned of before it is lost.
bool RecoveryKeyByDefault(SealingFront front) { return front == SealingFront::kBuilder; }

RecipientProblem ReadRecipientText(BytesRef text, uint8_t key[kX25519Bytes]) {
    std::memset(key, 0, kX25519Bytes);
    const BytesRef given = Trimmed(text);
    if (given.n == 0) return RecipientProblem::kEmpty;
    if (StartsWithAnyCase(given, kIdentityStart)) return RecipientProblem::kSecretKey;
    if (!StartsWithAnyCase(given, kRecipientStart)) return RecipientProblem::kNotRecipient;
    // A recipient's length, give or take the character a copy lost or doubled.
    const bool recipientLength = given.n >= kX25519RecipientChars - 1 && given.n <= kX25519RecipientChars + 1;
    if (HasUpperCase(given)) return recipientLength ? RecipientProblem::kWrongCase : RecipientProblem::kNotRecipient;
    uint8_t decoded[kX25519Bytes];
    if (ReadX25519Recipient(given, decoded)) {
        if (!IsUsableX25519Recipient(decoded)) return RecipientProblem::kUnusable;
        std::memcpy(key, decoded, kX25519Bytes);
        return RecipientProblem::kNone;
    }
    uint8_t scratch[kX25519Bytes + 8];
    const Bech32Decoded bech32 = Bech32Decode(given, scratch, static_cast<int32_t>(sizeof scratch));
    return recipientLength && bech32.problem == Bech32Problem::kBadChecksum ? RecipientProblem::kBadChecksum
                                                                            : RecipientProblem::kNotRecipient;
}

bool IsKeyText(BytesRef text) {
    const BytesRef given = Trimmed(text);
    return StartsWithAnyCase(given, kRecipientStart) || StartsWithAnyCase(given, kIdentityStart);
}

void ReadRecipientOfKeyFile(BytesRef file, KeyFileRecipient* result) {
    *result = KeyFileRecipient();
    if (file.n > kIdentityFileMaxBytes) {
        result->problem = KeyFileProblem::kTooLarge;
        return;
    }
    const auto refuse = [result](KeyFileProblem problem, int32_t line) {
        std::memset(result->key, 0, kX25519Bytes);
        result->problem = problem;
        result->line = line;
    };
    bool found = false;
    bool commented = false;
    int32_t commentLine = 0;
    uint8_t comment[kX25519Bytes] = {};
    uint8_t key[kX25519Bytes];
    int32_t lineNumber = 0;
    for (int32_t start = 0; start < file.n;) {
        const uint8_t* lf = static_cast<const uint8_t*>(std::memchr(file.p + start, '\n', file.n - start));
        const int32_t end = lf != nullptr ? static_cast<int32_t>(lf - file.p) : file.n;
        const BytesRef line = Trimmed(BytesRef(file.p + start, end - start));
        ++lineNumber;
        start = end + 1;
        if (line.n == 0) continue;
        if (line.p[0] == '#') {
            // age-keygen's "# public key: age1…" above its identity: checked
            // against the identity below, never believed on its own.
            if (StartsWithAnyCase(line, kPublicKeyComment)) {
                const int32_t skip = static_cast<int32_t>(sizeof kPublicKeyComment - 1);
                const BytesRef named(line.p + skip, line.n - skip);
                if (ReadRecipientText(named, comment) == RecipientProblem::kNone) {
                    commented = true;
                    commentLine = lineNumber;
                }
            }
            continue;
        }
        if (StartsWithAnyCase(line, kIdentityStart)) {
            IdentityFile identity;
            ReadIdentityFile(line, &identity);
            if (identity.problem != IdentityFileProblem::kNone) return refuse(KeyFileProblem::kBadIdentity, lineNumber);
            X25519Base(identity.identities.Data(), key);
        } else if (StartsWithAnyCase(line, kRecipientStart)) {
            const RecipientProblem problem = ReadRecipientText(line, key);
            if (problem != RecipientProblem::kNone) {
                refuse(KeyFileProblem::kBadRecipient, lineNumber);
                result->recipient = problem;
                return;
            }
        } else {
            return refuse(KeyFileProblem::kBadLine, lineNumber);
        }
        if (found && std::memcmp(key, result->key, kX25519Bytes) != 0) {
            return refuse(KeyFileProblem::kTwoKeys, lineNumber);
        }
        std::memcpy(result->key, key, kX25519Bytes);
        found = true;
    }
    if (!found) return refuse(KeyFileProblem::kNoKey, 0);
    if (commented && std::memcmp(comment, result->key, kX25519Bytes) != 0) {
        return refuse(KeyFileProblem::kCommentDisagrees, commentLine);
    }
}

KeyOpened::~KeyOpened() { WipeWhole(&layer); }

KeyOpened& KeyOpened::operator=(KeyOpened&& other) noexcept {
    if (this == &other) return *this;
    WipeWhole(&layer);
    result = other.result;
    layer = static_cast<ByteSet&&>(other.layer);
    passwordLayer = other.passwordLayer;
    files = other.files;
    std::memcpy(opener, other.opener, kX25519Bytes);
    other.result = OpenResult::kNotTheKey;
    other.passwordLayer = false;
    other.files = false;
    std::memset(other.opener, 0, kX25519Bytes);
    return *this;
}

namespace {

void OpenWithKey(BytesRef ageFile, const IdentityFile& identities, KeyOpened* opened) {
    WipeWhole(&opened->layer);
    std::memset(opened->opener, 0, kX25519Bytes);
    opened->files = false;
    int32_t opener = -1;
    Opened layer = OpenAgeFileWithIdentities(ageFile, identities.identities.Data(), identities.count, &opener);
    opened->result = layer.result;
    opened->layer = static_cast<ByteSet&&>(layer.plain);
    if (opened->result == OpenResult::kOpened && opener >= 0) {
        X25519Base(identities.identities.Data() + static_cast<int64_t>(opener) * kX25519Bytes, opened->opener);
    }
}

}  // namespace

void OpenStrongWithKey(const StrongLetter& letter, const IdentityFile& identities, KeyOpened* opened) {
    if (letter.problem != StrongFileProblem::kNone) {
        WipeWhole(&opened->layer);
        opened->layer = ByteSet();
        opened->result = OpenResult::kDamaged;
        opened->files = false;
        return;
    }
    OpenWithKey(letter.file.ageFile, identities, opened);
    opened->passwordLayer = opened->result == OpenResult::kOpened && letter.file.tail.password;
    opened->files = opened->result == OpenResult::kOpened && letter.file.tail.files;
}

void OpenAgeWithKey(BytesRef ageFile, const IdentityFile& identities, KeyOpened* opened) {
    OpenWithKey(ageFile, identities, opened);
    // A bare age file does not say whether its letter has a password: its
    // plain text shows it.
    opened->passwordLayer = opened->result == OpenResult::kOpened && IsPasswordLayer(opened->layer);
    // Its files, likewise, by the one rule for a bare letter's plain text.
    opened->files = false;
    if (opened->result == OpenResult::kOpened && !opened->passwordLayer) {
        LetterContents contents;
        ContentsOfBareLetter(opened->layer, &contents);
        opened->files = contents.files;
    }
}

Opened LetterOpenedByKey(const KeyOpened& opened, BytesRef typedPassword) {
    if (opened.result != OpenResult::kOpened) return Opened{opened.result, ByteSet()};
    if (opened.passwordLayer) return OpenPasswordLayer(opened.layer, typedPassword);
    return Opened{OpenResult::kOpened, ByteSet::FromBytes(opened.layer.Data(), opened.layer.Length())};
}

Opened LetterOpenedByKey(KeyOpened&& opened, BytesRef typedPassword) {
    if (opened.result == OpenResult::kOpened && !opened.passwordLayer) {
        return Opened{OpenResult::kOpened, static_cast<ByteSet&&>(opened.layer)};
    }
    Opened letter = LetterOpenedByKey(static_cast<const KeyOpened&>(opened), typedPassword);
    WipeWhole(&opened.layer);
    opened.layer = ByteSet();
    return letter;
}

void ResealDefaultsOf(const StrongLetter* strong, const AgeLetter* age, const ChainInfo* givenChain,
                      const KeyOpened& opened, ResealDefaults* defaults) {
    *defaults = ResealDefaults();
    std::memcpy(defaults->recoveryKey, opened.opener, kX25519Bytes);
    if (strong != nullptr) {
        defaults->chainKnown = true;
        defaults->chain = strong->file.tail.chain;
        defaults->relayCount = strong->file.tail.relayCount;
        for (int32_t i = 0; i < defaults->relayCount; ++i) defaults->relays[i] = strong->file.tail.relays[i];
        return;
    }
    if (age != nullptr && age->problem == AgeLetterProblem::kNone) {
        defaults->chainKnown = ChainOfAgeLetter(*age, givenChain, &defaults->chain);
    } else {
        // An age file for the key alone names no chain: the default one, or
        // the one the person named.
        defaults->chainKnown = true;
        defaults->chain = givenChain != nullptr ? *givenChain : QuicknetChain();
    }
    // A bare age file names no relays. drand's public relays serve quicknet
    // alone: for another chain the resealer names the relays, or the new
    // letter would ask relays that never answer for its round.
    if (defaults->chainKnown && IsQuicknet(defaults->chain)) {
        defaults->relayCount = kDefaultRelayCount < kMaxRelays ? kDefaultRelayCount : kMaxRelays;
        for (int32_t i = 0; i < defaults->relayCount; ++i) defaults->relays[i] = TextBytes(kDefaultRelays[i]);
    }
}

void CarryOver(const KeyOpened& opened, StrongSealRequest* request) {
    const BytesRef layer = opened.layer;
    // A letter with files goes as its archive, which the seal reads whole
    // again, never as words.
    request->letter = opened.passwordLayer || opened.files ? BytesRef() : layer;
    request->archive = !opened.passwordLayer && opened.files ? layer : BytesRef();
    request->passwordLayer = opened.passwordLayer ? layer : BytesRef();
    request->passwordLayerHasFiles = opened.passwordLayer && opened.files;
}

// ---- A new key's file ----

namespace {

// The words of a key file, in each language. UTF-8, as age and the page
// read identity files.
struct KeyFileWords {
    const char* fileName;
    const char* made[3];  // the first line: made[0], the maker, made[1], the time, made[2]
    const char* makers[3];
    const char* lines[3];
};

const KeyFileWords kChineseWords = {
    u8"恢复密钥_自己保管_不要交给收信人",
    {u8"Vesperin 恢复密钥（age 格式的身份文件），由", u8"于 ", u8" 生成（按生成它的设备的时钟）。"},
    {u8" Vesperin 定时信件生成器", u8" vesperin 命令行", u8" Vesperin 网页"},
    {
        u8"用它加过锁的强加密信，谁拿着这个文件，谁就随时都能打开，不必等到打开日期，drand 网络停了也能打开；"
        u8"设了密码的信还要输入密码。",
        u8"所以只能你自己保管：像保管信本身一样收好（比如另存一份到 U 盘），千万不要交给收信人，"
        u8"也不要和加密文件一起发出去。不要修改这个文件。",
        u8"怎样用它打开：在网页 vesperin.html（和生成器在同一个压缩包里）打开加密文件，选“用恢复密钥打开”，"
        u8"再选这个文件；用 age 的话，先 vesperin export 加密文件 -o 信.age，再 age -d -i 这个文件 信.age"
        u8"（设了密码的信，得到的还是 age 文件，再用 age -d 输入密码解开）。",
    },
};

const KeyFileWords kEnglishWords = {
    "vesperin-recovery-key_keep-it_never-give-it-to-the-recipient",
    {"Vesperin recovery key (an age identity file), made by ", " on ", " (that device's clock)."},
    {"the Vesperin builder", "the vesperin command line", "the Vesperin page"},
    {
        "Whoever holds this file opens every strong letter sealed with it at any time, without waiting for its "
        "day and even if drand has stopped; a letter with a password still asks for it.",
        "So keep it yourself, as safely as the letters (a copy on a USB stick, say); never give it to a letter's "
        "recipient or send it with a sealed file. Do not change this file.",
        "To open a letter with it: open the sealed file in the page vesperin.html (it comes with the builder) and "
        "choose \"Open with the recovery key\" and this file; or vesperin export LETTER -o letter.age, then "
        "age -d -i THIS_FILE letter.age (a letter with a password gives an age file again: age -d asks for it).",
    },
};

const KeyFileWords& WordsOf(KeyFileLanguage language) {
    return language == KeyFileLanguage::kChinese ? kChineseWords : kEnglishWords;
}

ByteSet WithCrLf(BytesRef lf) {
    int32_t lines = 0;
    for (int32_t i = 0; i < lf.n; ++i) lines += lf.p[i] == '\n';
    ByteSet out = ByteSet::Make(lf.n + lines);
    uint8_t* o = out.MutableData();
    for (int32_t i = 0; i < lf.n; ++i) {
        if (lf.p[i] == '\n') *o++ = '\r';
        *o++ = lf.p[i];
    }
    return out;
}

}  // namespace

Text KeyFileName(KeyFileLanguage language, const uint8_t* recipient) {
    const char* base = WordsOf(language).fileName;
    if (recipient == nullptr) return JoinTexts(base, ".txt");
    // "age1" and eight characters: enough to tell one's keys apart.
    const Text text = X25519RecipientText(recipient);
    const Text shortForm = Text::FromBytes(text.c_str(), 12);
    const TextRef parts[] = {base, "_", shortForm, ".txt"};
    return JoinTexts(parts, 4);
}

ByteSet NewKeyFile(const uint8_t identity[kX25519Bytes], KeyFileLanguage language, SealingFront maker,
                   BytesRef made, bool crlf) {
    const KeyFileWords& words = WordsOf(language);
    const BytesRef parts[] = {TextBytes(words.made[0]), TextBytes(words.makers[static_cast<int>(maker)]),
                              TextBytes(words.made[1]), made, TextBytes(words.made[2])};
    const ByteSet first = JoinBytes(parts, 5);
    const BytesRef comments[] = {first, TextBytes(words.lines[0]), TextBytes(words.lines[1]),
                                 TextBytes(words.lines[2])};
    ByteSet lf = WriteIdentityFile(identity, comments, 4);
    if (!crlf) return lf;
    ByteSet out = WithCrLf(lf);
    WipeWhole(&lf);
    return out;
}

}  // namespace vesperin
