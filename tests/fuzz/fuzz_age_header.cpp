// The age reader on any bytes, binary or armored. Properties: reading a
// header allocates no more than its stanzas' bounded bodies; a header
// that reads has stanzas within our limits, each with a type and arguments
// of printable ASCII, and a payload start inside the file; written again
// (one stanza, the way the writer lays it out) it reads back to the same
// stanza; armor that reads gives at most 3/4 of its length; and a payload
// opened with a key from the input either gives its whole text or none.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "strong/age_armor.h"
#include "strong/age_header.h"
#include "strong/age_payload.h"

namespace vesperin::fuzz {
namespace {

void CheckHeader(BytesRef file) {
    AgeHeader header;
    const int64_t before = native::AllocatedBytes();
    ReadAgeHeader(file, &header);
    // Linear and bounded: at most every stanza's largest body, never the
    // input again for every line (a slow reader is a finding too).
    FUZZ_CHECK(native::AllocatedBytes() - before <= int64_t{kAgeMaxStanzas} * kAgeMaxBodyBytes);
    if (header.problem != AgeHeaderProblem::kNone) {
        FUZZ_CHECK(header.stanzaCount == 0);
        return;
    }
    FUZZ_CHECK(header.stanzaCount <= kAgeMaxStanzas);
    FUZZ_CHECK(header.payloadStart > header.macInputLength && header.payloadStart <= file.n);
    for (int32_t i = 0; i < header.stanzaCount; ++i) {
        const AgeStanza& s = header.stanzas[i];
        FUZZ_CHECK(s.argumentCount >= 1 && s.argumentCount <= kAgeMaxArguments);
        for (int32_t a = 0; a < s.argumentCount; ++a) {
            FUZZ_CHECK(s.arguments[a].n > 0);
            for (int32_t k = 0; k < s.arguments[a].n; ++k) {
                FUZZ_CHECK(s.arguments[a].p[k] >= 33 && s.arguments[a].p[k] <= 126);
            }
        }
    }
    // The first stanza, written alone, reads back as it was.
    const AgeStanza& first = header.stanzas[0];
    if (header.stanzaCount == 0) return;
    std::string line;
    for (int32_t a = 0; a < first.argumentCount; ++a) {
        if (a > 0) line += ' ';
        line.append(reinterpret_cast<const char*>(first.arguments[a].p), first.arguments[a].n);
    }
    const uint8_t key[kAgeFileKeyBytes] = {1};
    const ByteSet written = WriteAgeHeader(line.c_str(), first.body, key);
    AgeHeader again;
    ReadAgeHeader(written, &again);
    FUZZ_CHECK(again.problem == AgeHeaderProblem::kNone && again.stanzaCount == 1);
    FUZZ_CHECK(again.stanzas[0].argumentCount == first.argumentCount);
    FUZZ_CHECK(SameBytes(again.stanzas[0].body, first.body));
    FUZZ_CHECK(again.payloadStart == written.Length());
    FUZZ_CHECK(AgeHeaderMacMatches(again, written, key));

    // A payload opens whole or not at all.
    const BytesRef payload(file.p + header.payloadStart, file.n - header.payloadStart);
    const AgePayload opened = OpenAgePayload(key, payload);
    if (opened.problem != AgePayloadProblem::kNone) {
        FUZZ_CHECK(opened.plain.Length() == 0);
    } else {
        FUZZ_CHECK(payload.n >= kAgeNonceBytes + 16);
        const ByteSet sealed = SealAgePayload(key, payload.p, opened.plain);
        FUZZ_CHECK(SameBytes(sealed, payload));
    }
}

void CheckInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    const BytesRef input(size > 0 ? data : nullptr, static_cast<int32_t>(size));
    CheckHeader(input);
    const Armored armored = ReadArmor(input);
    if (armored.problem == ArmorProblem::kNone) {
        FUZZ_CHECK(LooksArmored(input));
        FUZZ_CHECK(armored.binary.Length() <= input.n / 4 * 3);
        CheckHeader(armored.binary);
    } else {
        FUZZ_CHECK(armored.binary.Length() == 0);
    }
}

}  // namespace
}  // namespace vesperin::fuzz

VESPERIN_FUZZ_TARGET(vesperin::fuzz::CheckInput)
