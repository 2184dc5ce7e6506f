// Sealing a strong letter: the tlock layer (and the password layer), the
// recovery key's stanza, the file, and the check that it reads back.
#include "strong/strong_seal.h"

#include <cstring>
#include <utility>

#include "runtime/utf8.h"
#include "strong/age_file.h"
#include "strong/age_scrypt.h"
#include "strong/age_x25519.h"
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

// The tlock age file of `plain`, and beside the lock the recovery stanza
// when a recovery key is given: the same file key wrapped for it. The lock
// comes first, as drand's tools write it.
ByteSet SealTlockLayer(BytesRef plain, const StrongSealRequest& request, const SealRandom& random) {
    WrappedStanza lock;
    if (!WrapTlock(request.chain, request.round, random.tlock.fileKey, random.tlock.sigma, &lock)) return ByteSet();
    WrappedStanza recovery;
    if (request.recoveryKey != nullptr &&
        !WrapX25519(request.recoveryKey, random.tlock.fileKey, random.recoveryEphemeral, &recovery)) {
        return ByteSet();
    }
    const AgeStanzaToWrite stanzas[] = {lock, recovery};
    return SealAgeFile(stanzas, request.recoveryKey != nullptr ? 2 : 1, random.tlock.fileKey, random.tlock.nonce,
                       plain);
}

// The password layer: an age file of `letter` whose one stanza is scrypt
// at `logN`, the work factor age writes unless a test lowers it.
ByteSet SealPasswordLayer(BytesRef letter, BytesRef password, int32_t logN, const PasswordLayerRandom& random) {
    WrappedStanza stanza;
    if (!WrapScrypt(password, random.salt, logN, random.fileKey, &stanza)) return ByteSet();
    const AgeStanzaToWrite stanzas[] = {stanza};
    return SealAgeFile(stanzas, 1, random.fileKey, random.nonce, letter);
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

// Checks what was built against what was asked: the parts, the tail, the
// lock's round and chain, both layers opened with the keys just used, and
// a letter's archive read as every reader reads it. `letter` is the plain
// text the letter's layer holds: its words, or their archive.
bool ReadsBack(const ByteSet& file, const StrongSealRequest& request, bool password, bool files, BytesRef plain,
               BytesRef letter, const SealRandom& random) {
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
    AgeHeader header;
    ReadAgeHeader(read.file.ageFile, &header);
    Opened outer = OpenAgeFileWithKey(read.file.ageFile, header, random.tlock.fileKey);
    bool same = outer.result == OpenResult::kOpened && SameBytes(outer.plain, plain);
    // A carried-over password layer is checked as the bytes it was; its
    // password is not known here.
    if (same && password && request.passwordLayer.n == 0) {
        AgeHeader innerHeader;
        ReadAgeHeader(outer.plain, &innerHeader);
        same = IsScryptHeader(innerHeader);
        if (same) {
            Opened inner = OpenAgeFileWithKey(outer.plain, innerHeader, random.password.fileKey);
            same = inner.result == OpenResult::kOpened && SameBytes(inner.plain, letter);
            WipeBytes(inner.plain.MutableData(), inner.plain.Length());
        }
    }
    // The copies read back are the letter (or its password layer): wiped
    // before their blocks go back.
    WipeBytes(outer.plain.MutableData(), outer.plain.Length());
    return same && (!files || request.passwordLayer.n > 0 || ArchiveReadsBack(letter, request));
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

// The archive of the letter and its files, or why there is none: the
// reader would refuse such a letter, so it does not read back.
ByteSet BuildArchive(const StrongSealRequest& request, StrongSealed* sealed) {
    LetterArchiveWritten written = request.files == nullptr
                                       ? LetterArchiveWritten{LetterArchiveProblem::kTooManyFiles, ZipWritten{}}
                                       : WriteLetterArchive(request.letter, request.letterModified, request.files,
                                                            request.fileCount);
    if (written.problem == LetterArchiveProblem::kNone) return std::move(written.zip.zip);
    sealed->problem = StrongSealProblem::kDidNotReadBack;
    sealed->badFile = written.zip.entry - 1;
    sealed->badName = written.zip.name;
    switch (written.problem) {
        case LetterArchiveProblem::kTooLarge: sealed->files = SealFilesProblem::kTooLarge; break;
        case LetterArchiveProblem::kBadArchive:
            sealed->files = written.zip.problem == ZipWriteProblem::kBadName   ? SealFilesProblem::kBadName
                            : written.zip.problem == ZipWriteProblem::kSameName ? SealFilesProblem::kSameName
                            : written.zip.problem == ZipWriteProblem::kBadInfo  ? SealFilesProblem::kBadTime
                                                                                : SealFilesProblem::kTooLarge;
            break;
        default: sealed->files = SealFilesProblem::kTooManyFiles; break;  // the words were checked before
    }
    return ByteSet();
}

}  // namespace

StrongSealed SealStrong(const StrongSealRequest& request, RandomSource random) {
    StrongSealed sealed{CheckRequest(request), ByteSet()};
    if (sealed.problem != StrongSealProblem::kNone) return sealed;
    // With files, the letter's layer holds their archive, the letter first.
    ByteSet archive;
    if (request.fileCount != 0) {
        archive = BuildArchive(request, &sealed);
        if (sealed.problem != StrongSealProblem::kNone) return sealed;
    }
    SealRandom bytes;
    if (random.fill == nullptr ||
        !random.fill(random.context, reinterpret_cast<uint8_t*>(&bytes), kSealRandomBytes)) {
        WipeBytes(archive.MutableData(), archive.Length());
        sealed.problem = StrongSealProblem::kNoRandomness;
        return sealed;
    }
    const BytesRef password = TrimPassword(request.password);
    const bool carried = request.passwordLayer.n > 0;
    const bool hasPassword = password.n > 0 || carried;
    const bool files = request.fileCount > 0 || request.archive.n > 0 || request.passwordLayerHasFiles;
    const BytesRef letter = request.fileCount > 0 ? BytesRef(archive) : request.archive.n > 0 ? request.archive
                                                                                               : request.letter;
    ByteSet inner;
    if (password.n > 0) inner = SealPasswordLayer(letter, password, request.passwordWorkFactor, bytes.password);
    const BytesRef plain = carried ? request.passwordLayer : password.n > 0 ? BytesRef(inner) : letter;
    const ByteSet ageFile = SealTlockLayer(plain, request, bytes);
    const Text recipient = request.recoveryKey != nullptr ? X25519RecipientText(request.recoveryKey) : Text();
    StrongTail tail{};
    tail.chain = request.chain;
    tail.password = hasPassword;
    tail.files = files;
    tail.recovery = request.recoveryKey != nullptr ? TextBytes(recipient.c_str()) : BytesRef();
    tail.relayCount = request.relayCount;
    for (int32_t i = 0; i < request.relayCount; ++i) tail.relays[i] = request.relays[i];
    ByteSet file;
    if (ageFile.Length() > 0 && (password.n == 0 || inner.Length() > 0)) {
        file = AssembleStrongFile(request.viewerImage, ageFile, tail);
    }
    if (file.Length() == 0 || !ReadsBack(file, request, hasPassword, files, plain, letter, bytes)) {
        sealed.problem = StrongSealProblem::kDidNotReadBack;
    } else {
        sealed.file = std::move(file);
    }
    WipeBytes(archive.MutableData(), archive.Length());
    WipeBytes(&bytes, kSealRandomBytes);
    return sealed;
}

}  // namespace vesperin
