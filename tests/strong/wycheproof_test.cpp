// The primitives against Project Wycheproof's vectors (third_party/wycheproof):
// every vector ends as it says. "valid" gives the exact output, "invalid" is
// refused, "acceptable" may go either way but never gives a wrong output.
// A vector our API cannot express is skipped by its reason and counted; each
// test prints how many passed and how many were skipped, and why.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "strong/chacha20poly1305.h"
#include "strong/hmac.h"
#include "strong/secrets.h"
#include "strong_fixture.h"

namespace vesperin {
namespace {

using nlohmann::json;

json LoadVectors(const char* name) {
    const std::string path = std::string(VESPERIN_WYCHEPROOF_DIR) + "/" + name;
    std::ifstream in(path);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return json::object();
    }
    return json::parse(in);
}

std::vector<uint8_t> Hex(const json& value) { return FromHex(value.get<std::string>()); }

std::string Describe(const json& vector) {
    return "tcId " + std::to_string(vector["tcId"].get<int>()) + " (" + vector["result"].get<std::string>() +
           ", " + vector["comment"].get<std::string>() + ")";
}

// What one primitive's run came to: passes by result, skips by reason.
struct Tally {
    std::map<std::string, int> passed;
    std::map<std::string, int> skipped;
    int failed = 0;

    void Count(const json& vector, bool ok) {
        if (ok) {
            ++passed[vector["result"].get<std::string>()];
        } else {
            ++failed;
        }
    }

    void Print(const char* primitive) const {
        int passes = 0, skips = 0;
        for (const auto& [result, n] : passed) passes += n;
        for (const auto& [reason, n] : skipped) skips += n;
        std::printf("Wycheproof %s: %d passed, %d failed, %d skipped\n", primitive, passes, failed, skips);
        for (const auto& [result, n] : passed) std::printf("  passed %-10s %d\n", result.c_str(), n);
        for (const auto& [reason, n] : skipped) std::printf("  skipped %d: %s\n", n, reason.c_str());
    }
};

TEST(Wycheproof, ChaCha20Poly1305) {
    const json file = LoadVectors("chacha20_poly1305_test.json");
    Tally tally;
    for (const auto& group : file["testGroups"]) {
        for (const auto& v : group["tests"]) {
            SCOPED_TRACE(Describe(v));
            const auto key = Hex(v["key"]), nonce = Hex(v["iv"]), aad = Hex(v["aad"]), msg = Hex(v["msg"]);
            auto sealed = Hex(v["ct"]);
            const auto tag = Hex(v["tag"]);
            sealed.insert(sealed.end(), tag.begin(), tag.end());
            if (nonce.size() != kAeadNonceBytes) {
                // The API takes a 12-byte nonce by type: no call can pass another size.
                ++tally.skipped["InvalidNonceSize: a nonce of other than 12 bytes, which the API's type rules out"];
                continue;
            }
            ASSERT_EQ(key.size(), size_t{kAeadKeyBytes});
            ASSERT_EQ(tag.size(), size_t{kAeadTagBytes});

            std::vector<uint8_t> opened(msg.size() + 1, 0xA5);
            const bool accepted = AeadOpen(key.data(), nonce.data(), Bytes(aad), Bytes(sealed), opened.data());
            opened.pop_back();
            const std::string result = v["result"];
            bool ok;
            if (result == "valid") {
                std::vector<uint8_t> out(msg.size() + kAeadTagBytes);
                AeadSeal(key.data(), nonce.data(), Bytes(aad), msg.data(), static_cast<int32_t>(msg.size()),
                         out.data());
                EXPECT_EQ(ToHex(out), ToHex(sealed)) << "sealing";
                EXPECT_TRUE(accepted) << "opening";
                EXPECT_EQ(ToHex(opened), ToHex(msg)) << "opened text";
                ok = out == sealed && accepted && opened == msg;
            } else if (result == "invalid") {
                // Refused, and nothing of the unauthenticated text handed on.
                EXPECT_FALSE(accepted);
                EXPECT_EQ(ToHex(opened), std::string(2 * msg.size(), '0'));
                ok = !accepted && opened == std::vector<uint8_t>(msg.size(), 0);
            } else {
                ok = !accepted || opened == msg;
                EXPECT_TRUE(ok) << "accepted an acceptable vector with the wrong text";
            }
            tally.Count(v, ok);
        }
    }
    tally.Print("ChaCha20-Poly1305");
}

TEST(Wycheproof, HmacSha256) {
    const json file = LoadVectors("hmac_sha256_test.json");
    Tally tally;
    for (const auto& group : file["testGroups"]) {
        const int tagBytes = group["tagSize"].get<int>() / 8;
        for (const auto& v : group["tests"]) {
            SCOPED_TRACE(Describe(v));
            if (group["tagSize"].get<int>() % 8 != 0 || tagBytes < 1 || tagBytes > kSha256Bytes) {
                ++tally.skipped["a tag size HMAC-SHA-256 does not produce"];
                continue;
            }
            const auto key = Hex(v["key"]), msg = Hex(v["msg"]), expected = Hex(v["tag"]);
            uint8_t tag[kSha256Bytes];
            HmacSha256Of(Bytes(key), Bytes(msg), tag);
            // A truncated tag is the full tag's first bytes, compared as the
            // programs compare tags; a vector's tag of another length never matches.
            const bool matches = expected.size() == static_cast<size_t>(tagBytes) &&
                                 SameSecretBytes(tag, expected.data(), tagBytes);
            const std::string result = v["result"];
            bool ok;
            if (result == "valid") {
                EXPECT_EQ(ToHex(tag, tagBytes), ToHex(expected));
                ok = matches;
            } else if (result == "invalid") {
                EXPECT_FALSE(matches) << "a modified tag compared equal";
                ok = !matches;
            } else {
                ok = true;  // either verdict is allowed and HMAC has no other output
            }
            tally.Count(v, ok);
        }
    }
    tally.Print("HMAC-SHA-256");
}

TEST(Wycheproof, HkdfSha256) {
    const json file = LoadVectors("hkdf_sha256_test.json");
    constexpr int kMaxOutput = 255 * kSha256Bytes;
    Tally tally;
    for (const auto& group : file["testGroups"]) {
        for (const auto& v : group["tests"]) {
            SCOPED_TRACE(Describe(v));
            const int size = v["size"].get<int>();
            const std::string result = v["result"];
            if (size > kMaxOutput) {
                // Hkdf's callers ask fixed sizes (16 and 32 bytes); its
                // contract stops at the RFC's limit and it has no way to refuse.
                ++tally.skipped["SizeTooLarge: an output beyond 255 * 32 bytes, outside the API's contract"];
                continue;
            }
            const auto ikm = Hex(v["ikm"]), salt = Hex(v["salt"]), info = Hex(v["info"]), okm = Hex(v["okm"]);
            std::vector<uint8_t> out(static_cast<size_t>(size) + 1, 0xA5);
            Hkdf(Bytes(ikm), Bytes(salt), Bytes(info), out.data(), size);
            EXPECT_EQ(out.back(), 0xA5) << "wrote past the output";
            out.pop_back();
            bool ok;
            if (result == "valid" || result == "acceptable") {
                EXPECT_EQ(ToHex(out), ToHex(okm));
                ok = out == okm;
            } else {
                // Within the limit the API cannot refuse: an invalid vector there is one we cannot pass.
                ADD_FAILURE() << "an invalid vector within the output limit";
                ok = false;
            }
            tally.Count(v, ok);
        }
    }
    tally.Print("HKDF-SHA-256");
}

}  // namespace
}  // namespace vesperin
