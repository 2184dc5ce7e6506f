// The age file: header and payload joined, and taken apart, in one place.
#include "strong/age_file.h"

#include <utility>

namespace vesperin {

ByteSet SealAgeFile(const AgeStanzaToWrite* stanzas, int32_t count, const uint8_t fileKey[kAgeFileKeyBytes],
                    const uint8_t nonce[kAgeNonceBytes], BytesRef plain) {
    const ByteSet header = WriteAgeHeader(stanzas, count, fileKey);
    if (header.Length() == 0) return ByteSet();
    const ByteSet payload = SealAgePayload(fileKey, nonce, plain);
    const BytesRef parts[] = {header, payload};
    return JoinBytes(parts, 2);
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
