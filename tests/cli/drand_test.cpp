// The chain and the relays as the user gives them: a chain info whose hash
// does not follow from its values would seal letters no relay can open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/drand.h"

namespace vesperin::cli {
namespace {

// tests/peers/test-chain.json and quicknet's published /info.
const std::string kTestChain =
    R"({"public_key":"aee0b35ac920004ba07c51f51cfeaff588f075fdbba79a41578c8860cf42d278268f0fca7143c457acf4dd68b573db7d10d44f5f73fa7b01074fdddcce12e743def73d59bcfd1b902429b43f9d45e2de362d5d12793dd538569d8bd8d61f7700",)"
    R"("period":3,"genesis_time":1704067200,"hash":"e498cbe26a94324e37fc039f7ee56b979aef39f9b55f24b269520106a6c0a9f3",)"
    R"("groupHash":"b2646c90c6a03b4cd7284e698c0f8b868d6f3a188bd69a069541aedd3949e666",)"
    R"("schemeID":"bls-unchained-g1-rfc9380","metadata":{"beaconID":"vesperin-test"}})";
const std::string kQuicknet =
    R"({"public_key":"83cf0f2896adee7eb8b5f01fcad3912212c437e0073e911fb90022d3e760183c8c4b450b6a0a6c3ac6a5776a2d1064510d1fec758c921cc22b0e17e63aaf4bcb5ed66304de9cf809bd274ca73bab4af5a6e9c76a4bc09e76eae8991ef5ece45a",)"
    R"("period":3,"genesis_time":1692803367,"hash":"52db9ba70e0cc0f6eaf7803dd07447a1f5477735fd3f661792ba94600c84e971",)"
    R"("groupHash":"f477d5c89f21a17c863a7f937c6a6d15859414d2be09cd448d4279af331c5d3e",)"
    R"("schemeID":"bls-unchained-g1-rfc9380","metadata":{"beaconID":"quicknet"}})";

std::string Replaced(std::string s, const std::string& what, const std::string& with) {
    const size_t at = s.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return s.replace(at, what.size(), with);
}

TEST(ChainInfoText, TheHashMustFollowFromTheValues) {
    const struct {
        const char* name;
        std::string json;
        const char* error;  // empty: read
    } cases[] = {
        {"the test chain", kTestChain, ""},
        {"quicknet", kQuicknet, ""},
        {"a hash one digit off", Replaced(kTestChain, "a9f3\"", "a9f4\""), "does not follow from its values"},
        {"another genesis under the same hash", Replaced(kTestChain, "1704067200", "1704067203"),
         "does not follow from its values"},
        {"another period under the same hash", Replaced(kQuicknet, "\"period\":3", "\"period\":30"), "does not follow"},
        {"the beacon id left out", Replaced(kTestChain, R"("beaconID":"vesperin-test")", R"("other":"x")"),
         "does not follow"},
        {"no group hash", Replaced(kTestChain, "groupHash", "group_hash"), "has no groupHash"},
        {"a chained scheme", Replaced(kQuicknet, "bls-unchained-g1-rfc9380", "pedersen-bls-chained"),
         "is not of the scheme bls-unchained-g1-rfc9380"},
        {"a key that is no point", Replaced(kTestChain, "aee0b35a", "aee0b35b"), "public_key"},
        {"not JSON", "public_key=aee0", "is not one JSON object"},
        {"a relay's beacon answer", R"({"round":1,"randomness":"00","signature":"00"})", "not of the scheme"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChainInfo chain{};
        std::string error;
        EXPECT_EQ(ReadChainInfoText(c.json, &chain, &error), *c.error == '\0');
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    ChainInfo chain{};
    std::string error;
    ASSERT_TRUE(ReadChainInfoText(kQuicknet, &chain, &error));
    EXPECT_TRUE(SameChain(chain, QuicknetChain()));
    EXPECT_EQ(ChainName(chain), "drand quicknet");
    ASSERT_TRUE(ReadChainInfoText(kTestChain, &chain, &error));
    EXPECT_EQ(ChainHashHex(chain), "e498cbe26a94324e37fc039f7ee56b979aef39f9b55f24b269520106a6c0a9f3");
    EXPECT_EQ(ChainName(chain), "chain e498cbe2\xE2\x80\xA6");
}

TEST(Relays, GivenOnTheCommandLine) {
    const struct {
        const char* given;
        const char* relay;  // null: refused
    } cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"https://drand.example.org/mirror//", "https://drand.example.org/mirror"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"http://", nullptr},
        {"http:///", nullptr},
        {"ftp://api.drand.sh", nullptr},
        {"api.drand.sh", nullptr},
        {"http://api.drand.sh/?round=1", nullptr},
        {"http://user@api.drand.sh", nullptr},
        {"http://api drand.sh", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        std::vector<std::string> relays;
        std::string error;
        EXPECT_EQ(NormaliseRelays({c.given}, &relays, &error), c.relay != nullptr);
        if (c.relay != nullptr) {
            EXPECT_EQ(relays, std::vector<std::string>{c.relay});
        } else {
            EXPECT_NE(error.find(std::string("bad relay \"") + c.given + "\""), std::string::npos) << error;
        }
    }
    // Several, in order; the first bad one is named and nothing is given back.
    std::vector<std::string> relays = {"http://kept"}, normalised;
    std::string error;
    ASSERT_TRUE(NormaliseRelays({"http://a/", "https://b"}, &normalised, &error));
    EXPECT_EQ(normalised, (std::vector<std::string>{"http://a", "https://b"}));
    EXPECT_FALSE(NormaliseRelays({"http://a", "ftp://b", "c"}, &relays, &error));
    EXPECT_NE(error.find("bad relay \"ftp://b\""), std::string::npos) << error;
    EXPECT_EQ(relays, std::vector<std::string>{"http://kept"});
    // The command line's first, then the file's, each once.
    EXPECT_EQ(RelayOrder({"http://a", "http://b", "http://a"}, {"http://c", "http://b", "http://d"}),
              (std::vector<std::string>{"http://a", "http://b", "http://c", "http://d"}));
}

}  // namespace
}  // namespace vesperin::cli
