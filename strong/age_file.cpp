// The age file: header and payload joined, and taken apart, in one place.
#include "strong/age_file.h"

#include <cstring>
#include <utility>

namespace vesperin {

int64_t AgeFileBytes(int32_t headerLength, int32_t plainLength) {
    return headerLength + AgePayloadBytes(plainLength);
}

void SealAgeFileInPlace(BytesRef header, const uint8_t fileKey[kAgeFileKeyBytes], const uint8_t nonce[kAgeNonceBytes],
                        uint8_t* file, int32_t plainLength) {
    // The header ends where the payload begins, 16 bytes at least before the text.
    std::memcpy(file, header.p, header.n);
    SealAgePayloadInPlace(fileKey, nonce, file + header.n, plainLength);
}

ByteSet SealAgeFile(const AgeStanzaToWrite* stanzas, int32_t count, const uint8_t fileKey[kAgeFileKeyBytes],
                    const uint8_t nonce[kAgeNonceBytes], BytesRef plain) {
    const ByteSet header = WriteAgeHeader(stanzas, count, fileKey);
    if (header.Length() == 0) return ByteSet();
    const int64_t total = AgeFileBytes(header.Length(), plain.n);
    if (total > INT32_MAX) return ByteSet();  // no letter comes near: sealing limits its size first
    ByteSet file = ByteSet::Make(static_cast<int32_t>(total));
    if (plain.n > 0) std::memcpy(file.MutableData() + total - plain.n, plain.p, plain.n);
    SealAgeFileInPlace(header, fileKey, nonce, file.MutableData(), plain.n);
    return file;
}

AgeFileProblem OpenAgeFile(BytesRef file, const AgeHeader& header, const uint8_t fileKey[kAgeFileKeyBytes],
                           ByteSet* plain) {
    if (header.problem != AgeHeaderProblem::kNone) return AgeFileProblem::kBadHeader;
    if (!AgeHeaderMacMatches(header, file, fileKey)) return AgeFileProblem::kMacMismatch;
    AgePayload payload =
        OpenAgePayload(fileKey, BytesRef(file.p + header.payloadStart, file.n - header.payloadStart));
    if (payload.problem != AgePayloadProblem::kNone) return AgeFileProblem::kBadPayload;
    *plain = std::move(payload.plain);
    return AgeFileProblem::kNone;
}

}  // namespace vesperin
