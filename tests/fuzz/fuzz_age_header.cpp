// The age reader on any bytes, binary or armored. Properties: reading a
// header allocates no more than its stanzas' bounded bodies; a header
// that reads has stanzas within our limits, each with a type and arguments
// of printable ASCII, and a payload start inside the file; its stanzas,
// written again by the writer, read back to the same stanzas, and up to
// the MAC the header written is the file's own byte for byte (the reader
// takes only the one layout the writer writes); armor that reads gives at
// most 3/4 of its length; and a payload opened with a key from the input
// either gives its whole text or none.
#include <cstring>
#include <string>
#include <vector>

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
    // The stanzas, written again, read back as they were.
    if (header.stanzaCount == 0) return;
    std::string lines[kAgeMaxStanzas];
    std::vector<AgeStanzaToWrite> stanzas;
    for (int32_t i = 0; i < header.stanzaCount; ++i) {
        const AgeStanza& s = header.stanzas[i];
        for (int32_t a = 0; a < s.argumentCount; ++a) {
            if (a > 0) lines[i] += ' ';
            lines[i].append(reinterpret_cast<const char*>(s.arguments[a].p), s.arguments[a].n);
        }
        stanzas.emplace_back(TextBytes(lines[i].c_str()), s.body);
    }
    const uint8_t key[kAgeFileKeyBytes] = {1};
    const ByteSet written = WriteAgeHeader(stanzas.data(), header.stanzaCount, key);
    AgeHeader again;
    ReadAgeHeader(written, &again);
    FUZZ_CHECK(again.problem == AgeHeaderProblem::kNone && again.stanzaCount == header.stanzaCount);
    for (int32_t i = 0; i < header.stanzaCount; ++i) {
        FUZZ_CHECK(again.stanzas[i].argumentCount == header.stanzas[i].argumentCount);
        for (int32_t a = 0; a < header.stanzas[i].argumentCount; ++a) {
            FUZZ_CHECK(SameBytes(again.stanzas[i].arguments[a], header.stanzas[i].arguments[a]));
        }
        FUZZ_CHECK(SameBytes(again.stanzas[i].body, header.stanzas[i].body));
    }
    FUZZ_CHECK(again.payloadStart == written.Length());
    FUZZ_CHECK(AgeHeaderMacMatches(again, written, key));
    // The reader takes only the writer's layout: up to the MAC, the header
    // written again is the file's own, byte for byte.
    FUZZ_CHECK(again.macInputLength == header.macInputLength);
    FUZZ_CHECK(SameBytes(BytesRef(written.Data(), again.macInputLength), BytesRef(file.p, header.macInputLength)));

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
