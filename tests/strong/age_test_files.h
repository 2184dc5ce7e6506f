// Age files of any stanzas for the recipient's tests: the header written as
// the format lays it out (body lines of 64 columns, the last one short) with
// its MAC under the file key, so age itself accepts it; the core's own
// writer takes one stanza only.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "strong/age_header.h"
#include "strong/age_payload.h"
#include "strong/encoding.h"
#include "strong_fixture.h"

namespace vesperin {

struct TestStanza {
    std::string line;            // after "-> "
    std::vector<uint8_t> body;
};

inline std::string Base64Of(const std::vector<uint8_t>& bytes) {
    std::string text(static_cast<size_t>(Base64Length(static_cast<int32_t>(bytes.size()), false)), ' ');
    Base64Encode(Bytes(bytes), false, text.data());
    return text;
}

inline std::string HeaderOf(const std::vector<TestStanza>& stanzas, const uint8_t fileKey[kAgeFileKeyBytes]) {
    std::string header = "age-encryption.org/v1\n";
    for (const TestStanza& s : stanzas) {
        header += "-> " + s.line + "\n";
        const std::string body = Base64Of(s.body);
        for (size_t done = 0;; done += 64) {
            header += body.substr(done, 64) + "\n";
            if (body.size() - done < 64) break;
        }
    }
    header += "---";
    uint8_t mac[32];
    AgeHeaderMac(fileKey, vesperin::Bytes(header), mac);
    return header + " " + Base64Of(std::vector<uint8_t>(mac, mac + 32)) + "\n";
}

// The whole file: the header, then the payload sealed after `nonce`.
inline std::string AgeFileOf(const std::vector<TestStanza>& stanzas, const uint8_t fileKey[kAgeFileKeyBytes],
                             const uint8_t nonce[kAgeNonceBytes], const std::string& plain) {
    const ByteSet payload = SealAgePayload(fileKey, nonce, vesperin::Bytes(plain));
    return HeaderOf(stanzas, fileKey) + Str(payload);
}

}  // namespace vesperin
