// The payload read back a chunk at a time (CheckAgePayload), as sealing
// reads its layers back: the same verdict as opening it whole.
#include <string>
#include <vector>

#include "strong/age_payload.h"
#include "strong_fixture.h"

namespace vesperin {
namespace {

struct Taken {
    std::string text;
    bool refuse = false;
};

bool Take(void* context, const uint8_t* text, int32_t length) {
    Taken* taken = static_cast<Taken*>(context);
    taken->text.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    return !taken->refuse;
}

bool Check(const uint8_t key[kAgeFileKeyBytes], const std::string& payload, Taken* taken) {
    return CheckAgePayload(key, vesperin::Bytes(payload), Take, taken);
}

class PayloadReadBack : public BlockBalance {};

TEST_F(PayloadReadBack, TakesTheWholeTextOrRefusesAsOpeningWhole) {
    uint8_t key[kAgeFileKeyBytes], other[kAgeFileKeyBytes], nonce[kAgeNonceBytes];
    for (int32_t i = 0; i < kAgeFileKeyBytes; ++i) key[i] = static_cast<uint8_t>(i + 1), other[i] = static_cast<uint8_t>(i + 2);
    for (int32_t i = 0; i < kAgeNonceBytes; ++i) nonce[i] = static_cast<uint8_t>(0x30 + i);
    const int32_t chunk = kAgeChunkBytes, sealedChunk = kAgeChunkBytes + 16;
    for (const int32_t length : {0, 1, chunk - 1, chunk, chunk + 1, 2 * chunk, 2 * chunk + 5}) {
        std::string text(static_cast<size_t>(length), '\0');
        for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 13 + i / 256);
        const ByteSet sealed = SealAgePayload(key, nonce, vesperin::Bytes(text));
        const std::string payload(reinterpret_cast<const char*>(sealed.Data()), static_cast<size_t>(sealed.Length()));
        {
            SCOPED_TRACE("text " + std::to_string(length));
            Taken whole;
            EXPECT_TRUE(Check(key, payload, &whole));
            EXPECT_TRUE(whole.text == text);
            const struct {
                const char* what;
                std::string payload;
                bool otherKey, refuse;
            } refused[] = {
                {"a changed byte", std::string(payload).replace(payload.size() / 2, 1, 1, static_cast<char>(payload[payload.size() / 2] ^ 1)), false, false},
                {"a byte more", payload + "x", false, false},
                {"its last chunk's tag cut", payload.substr(0, payload.size() - 16), false, false},
                {"another key", payload, true, false},
                {"a text the taker refuses", payload, false, true},
                {"the nonce alone", payload.substr(0, kAgeNonceBytes), false, false},
            };
            for (const auto& r : refused) {
                Taken taken;
                taken.refuse = r.refuse;
                EXPECT_FALSE(Check(r.otherKey ? other : key, r.payload, &taken)) << r.what;
            }
        }
        // Cut after a full chunk: the chunks end without one marked last.
        if (length > chunk) {
            Taken taken;
            EXPECT_FALSE(Check(key, payload.substr(0, kAgeNonceBytes + sealedChunk), &taken)) << "no last chunk";
        }
    }
}

}  // namespace
}  // namespace vesperin
