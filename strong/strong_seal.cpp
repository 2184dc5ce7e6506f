// Sealing a strong letter: the tlock layer (and the password layer), the
// recovery key's stanza, the file, and the check that it reads back.
#include "strong/strong_seal.h"

#include <climits>
#include <cstring>
#include <utility>

#include "runtime/utf8.h"
#include "strong/age_file.h"
#include "strong/age_scrypt.h"
#include "strong/age_x25519.h"
#include "strong/crc32.h"
#include "strong/secrets.h"
#include "strong/tlock.h"

namespace vesperin {
namespace {

// The random bytes one sealing takes, filled in one call and in this order
// (the tests pin the bytes and the files they give): the tlock layer's,
// then the password layer's, drawn whether or not there is a password.
struct TlockLayerRandom {
    uint8_t fileKey[kAgeFileKeyBytes];
    uint8_t sigma[16];
    uint8_t nonce[kAgeNonceBytes];
};
struct PasswordLayerRandom {
    uint8_t fileKey[kAgeFileKeyBytes];
    uint8_t salt[kScryptSaltBytes];
    uint8_t nonce[kAgeNonceBytes];
};
struct SealRandom {
    TlockLayerRandom tlock;
    PasswordLayerRandom password;
    uint8_t recoveryEphemeral[32];  // the recovery stanza's, drawn whether or not there is one
};
static_assert(sizeof(SealRandom) == kSealRandomBytes, "one sealing's random bytes, without padding");

// The tlock layer's header: the lock, and beside it the recovery stanza
// when a recovery key is given, the same file key wrapped for it. The lock
// comes first, as drand's tools write it. Empty when a stanza cannot be made.
ByteSet TlockLayerHeader(const StrongSealRequest& request, const SealRandom& random) {
    WrappedStanza lock;
    if (!WrapTlock(request.chain, request.round, random.tlock.fileKey, random.tlock.sigma, &lock)) return ByteSet();
    WrappedStanza recovery;
    if (request.recoveryKey != nullptr &&
        !WrapX25519(request.recoveryKey, random.tlock.fileKey, random.recoveryEphemeral, &recovery)) {
        return ByteSet();
    }
    const AgeStanzaToWrite stanzas[] = {lock, recovery};
    return WriteAgeHeader(stanzas, request.recoveryKey != nullptr ? 2 : 1, random.tlock.fileKey);
}

// The password layer's header: its one stanza is scrypt at `logN`, the work
// factor age writes unless a test lowers it.
ByteSet PasswordLayerHeader(BytesRef password, int32_t logN, const PasswordLayerRandom& random) {
    WrappedStanza stanza;
    if (!WrapScrypt(password, random.salt, logN, random.fileKey, &stanza)) return ByteSet();
    const AgeStanzaToWrite stanzas[] = {stanza};
    return WriteAgeHeader(stanzas, 1, random.fileKey);
}

// True when the archive reads back as the letter and files asked for:
// the writer and the reader agree on every name, byte and time.
bool ArchiveReadsBack(BytesRef archive, const StrongSealRequest& request) {
    LetterArchive read;
    ReadLetterArchive(archive, &read);
    if (read.problem != LetterArchiveProblem::kNone) return false;
    if (request.fileCount == 0) return true;  // a carried archive: the same bytes, compared by the caller
    if (!SameBytes(read.words, request.letter) || read.wordsModified != request.letterModified ||
        read.fileCount != request.fileCount) {
        return false;
    }
    for (int32_t i = 0; i < read.fileCount; ++i) {
        const ZipEntry& file = read.files[i];
        const LetterFile& asked = request.files[i];
        if (!SameBytes(file.name, asked.name) || !SameBytes(file.data, asked.bytes) ||
            file.info.modified != asked.modified) {
            return false;
        }
    }
    return true;
}

// True when `plain`, the text of the letter's layer as written, is the
// letter asked for: an archive that reads back as the words and files asked
// for, or the very bytes of the archive carried over or of the words.
bool LetterReadsBack(BytesRef plain, const StrongSealRequest& request) {
    if (request.fileCount > 0) return ArchiveReadsBack(plain, request);
    if (request.archive.n > 0) return SameBytes(plain, request.archive) && ArchiveReadsBack(plain, request);
    return SameBytes(plain, request.letter);
}

// What a layer read back must give, a chunk at a time: the password layer
// carried over, byte for byte; or the letter's text, by its length and
// CRC-32 as they were before it was sealed.
struct ReadBack {
    BytesRef carried;  // the password layer carried over, or empty
    const Crc32* crc32;
    int64_t at;        // bytes taken so far
    uint32_t crc;      // of the bytes taken so far
};

bool TakeReadBack(void* context, const uint8_t* text, int32_t length) {
    ReadBack* back = static_cast<ReadBack*>(context);
    if (back->carried.n > 0 &&
        (length > back->carried.n - back->at || std::memcmp(text, back->carried.p + back->at, length) != 0)) {
        return false;
    }
    back->crc = back->crc32->Of(BytesRef(text, length), back->crc);
    back->at += length;
    return true;
}

// Checks what was built against what was asked: the parts, the tail, the
// lock's round and chain, and each layer opened with the keys just used, its
// header's MAC and every chunk, to the very text sealed: the letter's text
// was read as every reader reads it before it was sealed where it lay, and
// must come back of the same length and CRC-32 (`letterCrc`), a carried
// password layer byte for byte. The sealed file is the one copy of the
// letter sealing makes: the letter's layer is opened a chunk at a time (a
// password layer sealed here is opened into a block of its own first).
bool ReadsBack(const ByteSet& file, const StrongSealRequest& request, bool password, bool files,
               const SealRandom& random, bool innerSealed, int64_t letterLength, uint32_t letterCrc) {
    StrongLetter read;
    ReadOwnStrongLetter(file, &read);
    if (read.problem != StrongFileProblem::kNone || !SameBytes(read.file.viewerImage, request.viewerImage) ||
        !SameChain(read.file.tail.chain, request.chain) || read.file.tail.password != password ||
        read.file.tail.files != files || read.round != request.round ||
        read.file.tail.relayCount != request.relayCount ||
        (read.file.tail.recovery.n > 0) != (request.recoveryKey != nullptr)) {
        return false;
    }
    for (int32_t i = 0; i < request.relayCount; ++i) {
        if (!SameBytes(read.file.tail.relays[i], request.relays[i])) return false;
    }
    const Crc32 crc32;
    ReadBack back{request.passwordLayer, &crc32, 0, 0};
    BytesRef layer = read.file.ageFile;
    const uint8_t* key = random.tlock.fileKey;
    Opened outer{OpenResult::kDamaged, ByteSet()};
    if (innerSealed) {
        // The password layer sealed here: the tlock layer opened whole, then
        // the password layer's header and chunks.
        AgeHeader header;
        ReadAgeHeader(layer, &header);
        outer = OpenAgeFileWithKey(layer, header, key);
        layer = outer.plain;
        key = random.password.fileKey;
    }
    AgeHeader header;
    ReadAgeHeader(layer, &header);
    const bool same = (!innerSealed || (outer.result == OpenResult::kOpened && IsScryptHeader(header))) &&
                      header.problem == AgeHeaderProblem::kNone && AgeHeaderMacMatches(header, layer, key) &&
                      CheckAgePayload(key, BytesRef(layer.p + header.payloadStart, layer.n - header.payloadStart),
                                      TakeReadBack, &back);
    // The copy read back is the letter's password layer: wiped before its block goes back.
    WipeBytes(outer.plain.MutableData(), outer.plain.Length());
    if (request.passwordLayer.n > 0) return same && back.at == request.passwordLayer.n;
    return same && back.at == letterLength && back.crc == letterCrc;
}

StrongSealProblem CheckRequest(const StrongSealRequest& request) {
    if (request.letter.n > kStrongLetterMaxBytes) return StrongSealProblem::kLetterTooLong;
    if (!IsUtf8(request.letter)) return StrongSealProblem::kLetterNotUtf8;
    if (request.letter.n > 0 && std::memchr(request.letter.p, 0, request.letter.n) != nullptr) {
        return StrongSealProblem::kLetterHasZero;
    }
    if (!IsUtf8(request.password)) return StrongSealProblem::kPasswordNotUtf8;
    if (request.relayCount < 1 || request.relayCount > kMaxRelays) return StrongSealProblem::kBadRelays;
    for (int32_t i = 0; i < request.relayCount; ++i) {
        if (!IsRelayUrl(request.relays[i])) return StrongSealProblem::kBadRelays;
    }
    if (!IsProvenChain(request.chain) || !IsG2PublicKey(request.chain.publicKey)) return StrongSealProblem::kBadChain;
    int64_t moment = 0;
    if (!RoundTime(request.chain, request.round, &moment)) return StrongSealProblem::kBadRound;
    if (request.viewerImage.n < kMinViewerImageBytes || request.viewerImage.p[0] != 'M' ||
        request.viewerImage.p[1] != 'Z') {
        return StrongSealProblem::kBadViewerImage;
    }
    if (request.recoveryKey != nullptr && !IsUsableX25519Recipient(request.recoveryKey)) {
        return StrongSealProblem::kBadRecoveryKey;
    }
    if ((request.passwordLayer.n > 0 &&
         (request.letter.n > 0 || TrimPassword(request.password).n > 0 || request.fileCount != 0 ||
          request.archive.n > 0 || !IsPasswordLayer(request.passwordLayer))) ||
        (request.passwordLayerHasFiles && request.passwordLayer.n == 0)) {
        return StrongSealProblem::kBadPasswordLayer;
    }
    if (request.archive.n > 0) {
        LetterArchive archive;
        ReadLetterArchive(request.archive, &archive);
        if (request.letter.n > 0 || request.password.n > 0 || request.fileCount != 0 ||
            archive.problem != LetterArchiveProblem::kNone) {
            return StrongSealProblem::kBadPasswordLayer;
        }
    }
    return StrongSealProblem::kNone;
}

// The archive of the letter and its files checked and measured, or why
// there is none: the reader would refuse such a letter, so it does not read
// back. It is written later, straight into the sealed file.
void PlanArchive(const StrongSealRequest& request, LetterArchivePlan* plan, StrongSealed* sealed) {
    if (request.files != nullptr) {
        PlanLetterArchive(request.letter, request.letterModified, request.files, request.fileCount, plan);
    } else {
        plan->problem = LetterArchiveProblem::kTooManyFiles;
    }
    if (plan->problem == LetterArchiveProblem::kNone) return;
    const ZipWritten& zip = plan->zip;
    sealed->problem = StrongSealProblem::kDidNotReadBack;
    sealed->badFile = request.files != nullptr ? zip.entry - 1 : -1;
    sealed->badName = request.files != nullptr ? zip.name : ZipNameProblem::kNone;
    switch (plan->problem) {
        case LetterArchiveProblem::kTooLarge: sealed->files = SealFilesProblem::kTooLarge; break;
        case LetterArchiveProblem::kBadArchive:
            sealed->files = zip.problem == ZipWriteProblem::kBadName   ? SealFilesProblem::kBadName
                            : zip.problem == ZipWriteProblem::kSameName ? SealFilesProblem::kSameName
                            : zip.problem == ZipWriteProblem::kBadInfo  ? SealFilesProblem::kBadTime
                                                                        : SealFilesProblem::kTooLarge;
            break;
        default: sealed->files = SealFilesProblem::kTooManyFiles; break;  // the words were checked before
    }
}

}  // namespace

StrongSealed SealStrong(const StrongSealRequest& request, RandomSource random) {
    StrongSealed sealed{CheckRequest(request), ByteSet()};
    if (sealed.problem != StrongSealProblem::kNone) return sealed;
    // With files, the letter's layer holds their archive, the letter first.
    LetterArchivePlan archive;
    if (request.fileCount != 0) {
        PlanArchive(request, &archive, &sealed);
        if (sealed.problem != StrongSealProblem::kNone) return sealed;
    }
    SealRandom bytes;
    if (random.fill == nullptr ||
        !random.fill(random.context, reinterpret_cast<uint8_t*>(&bytes), kSealRandomBytes)) {
        sealed.problem = StrongSealProblem::kNoRandomness;
        return sealed;
    }
    const BytesRef password = TrimPassword(request.password);
    const bool carried = request.passwordLayer.n > 0;
    const bool hasPassword = password.n > 0 || carried;
    const bool files = request.fileCount > 0 || request.archive.n > 0 || request.passwordLayerHasFiles;
    // The letter's text (the archive, written below; a carried archive; the
    // words) and what the tlock layer holds: that text, its password layer,
    // or the password layer carried over as it is.
    const BytesRef given = carried ? request.passwordLayer : request.archive.n > 0 ? request.archive : request.letter;
    const int32_t letterLength = request.fileCount > 0 ? archive.length : given.n;
    const ByteSet innerHeader =
        password.n > 0 ? PasswordLayerHeader(password, request.passwordWorkFactor, bytes.password) : ByteSet();
    const int64_t innerLength = password.n > 0 ? AgeFileBytes(innerHeader.Length(), letterLength) : letterLength;
    const ByteSet header = TlockLayerHeader(request, bytes);
    const int64_t ageLength = innerLength <= INT32_MAX ? AgeFileBytes(header.Length(), static_cast<int32_t>(innerLength))
                                                       : int64_t{INT32_MAX} + 1;
    const Text recipient = request.recoveryKey != nullptr ? X25519RecipientText(request.recoveryKey) : Text();
    StrongTail tail{};
    tail.chain = request.chain;
    tail.password = hasPassword;
    tail.files = files;
    tail.recovery = request.recoveryKey != nullptr ? TextBytes(recipient.c_str()) : BytesRef();
    tail.relayCount = request.relayCount;
    for (int32_t i = 0; i < request.relayCount; ++i) tail.relays[i] = request.relays[i];
    ByteSet file;
    bool readable = false;
    uint32_t letterCrc = 0;
    if (header.Length() > 0 && (password.n == 0 || innerHeader.Length() > 0) && ageLength <= INT32_MAX) {
        file = AssembleStrongFileAround(request.viewerImage, static_cast<int32_t>(ageLength), tail);
    }
    if (file.Length() > 0) {
        // The letter's text is written at the end of the age file's room and
        // sealed where it lies, layer by layer, front to back: the sealed
        // file is the one copy of the letter sealing makes.
        uint8_t* age = file.MutableData() + request.viewerImage.n;
        uint8_t* text = age + ageLength - letterLength;
        if (request.fileCount > 0) {
            WriteLetterArchiveInto(archive, text);
        } else if (given.n > 0) {
            std::memcpy(text, given.p, given.n);
        }
        // The letter's text read as every reader reads it, and its CRC-32
        // taken, while it is still the text.
        const BytesRef written(text, letterLength);
        readable = carried || LetterReadsBack(written, request);
        letterCrc = Crc32().Of(written);
        if (password.n > 0) {
            SealAgeFileInPlace(innerHeader, bytes.password.fileKey, bytes.password.nonce, age + ageLength - innerLength,
                               letterLength);
        }
        SealAgeFileInPlace(header, bytes.tlock.fileKey, bytes.tlock.nonce, age, static_cast<int32_t>(innerLength));
    }
    if (file.Length() == 0 || !readable ||
        !ReadsBack(file, request, hasPassword, files, bytes, password.n > 0, letterLength, letterCrc)) {
        // What was sealed may hold the letter's text in part: never handed on, wiped.
        WipeBytes(file.MutableData(), file.Length());
        sealed.problem = StrongSealProblem::kDidNotReadBack;
    } else {
        sealed.file = std::move(file);
    }
    WipeBytes(&bytes, kSealRandomBytes);
    return sealed;
}

}  // namespace vesperin
