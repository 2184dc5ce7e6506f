// The Bech32 decoder on any bytes. Properties: it never writes more than the
// room it is given, and on a problem leaves nothing written; whatever
// decodes is in one case and encodes back to exactly the input (the
// encoding is canonical: no second spelling of the same bytes gets through);
// given one byte less room it says so; and a recipient that reads writes
// back as the same text.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "strong/age_x25519.h"
#include "strong/bech32.h"

namespace vesperin::fuzz {
namespace {

void CheckInput(const uint8_t* data, size_t size) {
    if (size > 4096) return;
    const BytesRef input(size > 0 ? data : nullptr, static_cast<int32_t>(size));
    const int32_t room = Bech32MaxDataBytes(input.n);
    std::vector<uint8_t> out(static_cast<size_t>(room) + 1, 0);
    out[static_cast<size_t>(room)] = 0xEE;
    const Bech32Decoded decoded = Bech32Decode(input, out.data(), room);
    FUZZ_CHECK(out[static_cast<size_t>(room)] == 0xEE);
    if (decoded.problem != Bech32Problem::kNone) {
        FUZZ_CHECK(decoded.length == 0);
        for (int32_t i = 0; i < room; ++i) FUZZ_CHECK(out[static_cast<size_t>(i)] == 0);
    } else {
        FUZZ_CHECK(decoded.length >= 0 && decoded.length <= room);
        FUZZ_CHECK(decoded.hrp.p == input.p && decoded.hrp.n >= 1 && decoded.hrp.n < input.n);
        bool upper = false, lower = false;
        for (int32_t i = 0; i < input.n; ++i) {
            upper = upper || (input.p[i] >= 'A' && input.p[i] <= 'Z');
            lower = lower || (input.p[i] >= 'a' && input.p[i] <= 'z');
        }
        FUZZ_CHECK(!(upper && lower));
        const BytesRef bytes(out.data(), decoded.length);
        std::string again(static_cast<size_t>(Bech32EncodedLength(decoded.hrp.n, decoded.length)), '\0');
        Bech32Encode(decoded.hrp, bytes, upper, again.data());
        FUZZ_CHECK(again == InputBytes(data, size));
        if (decoded.length > 0) {
            std::vector<uint8_t> small(static_cast<size_t>(decoded.length), 0);
            const Bech32Decoded tight = Bech32Decode(input, small.data(), decoded.length - 1);
            FUZZ_CHECK(tight.problem == Bech32Problem::kNoRoom && tight.length == 0);
        }
    }

    uint8_t recipient[kX25519Bytes];
    if (ReadX25519Recipient(input, recipient)) {
        FUZZ_CHECK(decoded.problem == Bech32Problem::kNone && decoded.length == kX25519Bytes);
        FUZZ_CHECK(Str(X25519RecipientText(recipient)) == InputBytes(data, size));
    }
}

}  // namespace
}  // namespace vesperin::fuzz

VESPERIN_FUZZ_TARGET(vesperin::fuzz::CheckInput)
