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
// at the work factor age writes.
ByteSet SealPasswordLayer(BytesRef letter, BytesRef password, const PasswordLayerRandom& random) {
    WrappedStanza stanza;
    if (!WrapScrypt(password, random.salt, kScryptWriteLogN, random.fileKey, &stanza)) return ByteSet();
    const AgeStanzaToWrite stanzas[] = {stanza};
    return SealAgeFile(stanzas, 1, random.fileKey, random.nonce, letter);
}


// Checks what was built against what was asked: the parts, the tail, the
// lock's round and chain, and both layers opened with the keys just used.
bool ReadsBack(const ByteSet& file, const StrongSealRequest& request, bool password, BytesRef plain,
               const SealRandom& random) {
    StrongLetter letter;
    ReadOwnStrongLetter(file, &letter);
    if (letter.problem != StrongFileProblem::kNone || !SameBytes(letter.file.viewerImage, request.viewerImage) ||
        !SameChain(letter.file.tail.chain, request.chain) || letter.file.tail.password != password ||
        letter.round != request.round || letter.file.tail.relayCount != request.relayCount ||
        (letter.file.tail.recovery.n > 0) != (request.recoveryKey != nullptr)) {
        return false;
    }
    for (int32_t i = 0; i < request.relayCount; ++i) {
        if (!SameBytes(letter.file.tail.relays[i], request.relays[i])) return false;
    }
    AgeHeader header;
    ReadAgeHeader(letter.file.ageFile, &header);
    Opened outer = OpenAgeFileWithKey(letter.file.ageFile, header, random.tlock.fileKey);
    bool same = outer.result == OpenResult::kOpened && SameBytes(outer.plain, plain);
    // A carried-over password layer is checked as the bytes it was; its
    // password is not known here.
    if (same && password && request.passwordLayer.n == 0) {
        AgeHeader innerHeader;
        ReadAgeHeader(outer.plain, &innerHeader);
        same = IsScryptHeader(innerHeader);
        if (same) {
            Opened inner = OpenAgeFileWithKey(outer.plain, innerHeader, random.password.fileKey);
            same = inner.result == OpenResult::kOpened && SameBytes(inner.plain, request.letter);
            WipeBytes(inner.plain.MutableData(), inner.plain.Length());
        }
    }
    // The copies read back are the letter (or its password layer): wiped
    // before their blocks go back.
    WipeBytes(outer.plain.MutableData(), outer.plain.Length());
    return same;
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
    if (request.passwordLayer.n > 0 &&
        (request.letter.n > 0 || TrimPassword(request.password).n > 0 || !IsPasswordLayer(request.passwordLayer))) {
        return StrongSealProblem::kBadPasswordLayer;
    }
    return StrongSealProblem::kNone;
}

}  // namespace

StrongSealed SealStrong(const StrongSealRequest& request, RandomSource random) {
    StrongSealed sealed{CheckRequest(request), ByteSet()};
    if (sealed.problem != StrongSealProblem::kNone) return sealed;
    SealRandom bytes;
    if (random.fill == nullptr ||
        !random.fill(random.context, reinterpret_cast<uint8_t*>(&bytes), kSealRandomBytes)) {
        sealed.problem = StrongSealProblem::kNoRandomness;
        return sealed;
    }
    const BytesRef password = TrimPassword(request.password);
    const bool carried = request.passwordLayer.n > 0;
    const bool hasPassword = password.n > 0 || carried;
    ByteSet inner;
    if (password.n > 0) inner = SealPasswordLayer(request.letter, password, bytes.password);
    const BytesRef plain = carried ? request.passwordLayer : password.n > 0 ? BytesRef(inner) : request.letter;
    const ByteSet ageFile = SealTlockLayer(plain, request, bytes);
    const Text recipient = request.recoveryKey != nullptr ? X25519RecipientText(request.recoveryKey) : Text();
    StrongTail tail{};
    tail.chain = request.chain;
    tail.password = hasPassword;
    tail.recovery = request.recoveryKey != nullptr ? TextBytes(recipient.c_str()) : BytesRef();
    tail.relayCount = request.relayCount;
    for (int32_t i = 0; i < request.relayCount; ++i) tail.relays[i] = request.relays[i];
    ByteSet file;
    if (ageFile.Length() > 0 && (password.n == 0 || inner.Length() > 0)) {
        file = AssembleStrongFile(request.viewerImage, ageFile, tail);
    }
    if (file.Length() == 0 || !ReadsBack(file, request, hasPassword, plain, bytes)) {
        sealed.problem = StrongSealProblem::kDidNotReadBack;
    } else {
        sealed.file = std::move(file);
    }
    WipeBytes(&bytes, kSealRandomBytes);
    return sealed;
}


}  // namespace vesperin
