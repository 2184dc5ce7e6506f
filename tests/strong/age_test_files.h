// Age files of any stanzas for the recipients' tests, written by the core's
// own writer (strong/age_file.h): any lines and bodies, in the order given.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "strong/age_file.h"
#include "strong/age_header.h"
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

inline std::vector<AgeStanzaToWrite> ToWrite(const std::vector<TestStanza>& stanzas) {
    std::vector<AgeStanzaToWrite> written;
    for (const TestStanza& s : stanzas) written.emplace_back(vesperin::Bytes(s.line), Bytes(s.body));
    return written;
}

inline std::string HeaderOf(const std::vector<TestStanza>& stanzas, const uint8_t fileKey[kAgeFileKeyBytes]) {
    const std::vector<AgeStanzaToWrite> written = ToWrite(stanzas);
    return Str(WriteAgeHeader(written.data(), static_cast<int32_t>(written.size()), fileKey));
}

// The whole file: the header, then the payload sealed after `nonce`.
inline std::string AgeFileOf(const std::vector<TestStanza>& stanzas, const uint8_t fileKey[kAgeFileKeyBytes],
                             const uint8_t nonce[kAgeNonceBytes], const std::string& plain) {
    const std::vector<AgeStanzaToWrite> written = ToWrite(stanzas);
    return Str(SealAgeFile(written.data(), static_cast<int32_t>(written.size()), fileKey, nonce,
                           vesperin::Bytes(plain)));
}

inline std::string LineOf(const WrappedStanza& s) {
    return std::string(reinterpret_cast<const char*>(s.line.text), static_cast<size_t>(s.line.length));
}

// A wrapped stanza as a test stanza, to write beside others.
inline TestStanza TestStanzaOf(const WrappedStanza& s) {
    return TestStanza{LineOf(s), std::vector<uint8_t>(s.body, s.body + s.bodyLength)};
}

}  // namespace vesperin
