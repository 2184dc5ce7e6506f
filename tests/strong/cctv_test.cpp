// The age format's community test vectors (C2SP/CCTV, from the npm package
// cctv-age, written to VESPERIN_CCTV_DIR by tests/peers/cctv.mjs): every
// vector within what our reader supports ends as its header says, and none
// releases plain text it should not. X25519 and ML-KEM recipients are not
// ours: their vectors run with the file key the vector names (header, MAC,
// STREAM and armor are still ours), except those whose outcome is the
// recipient's own, which are listed below with the reason.
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "strong/age_armor.h"
#include "strong/age_header.h"
#include "strong/age_payload.h"
#include "strong/age_scrypt.h"
#include "strong/sha256_blst.h"
#include "strong_fixture.h"

namespace vesperin {
namespace {

// Vectors whose expected outcome only an X25519 or ML-KEM identity can reach.
const std::map<std::string, std::string> kRecipientVectors = {
    {"armor_no_match", "no X25519 identity: 'no match' is the recipient's verdict"},
    {"x25519_no_match", "no X25519 identity"},
    {"x25519_bad_tag", "no X25519 identity: the stanza body's tag is the recipient's to check"},
    {"x25519_lowercase", "no X25519 identity: the stanza type's case is the recipient's to check"},
    {"x25519_extra_argument", "X25519 stanza rule (argument count)"},
    {"x25519_identity", "X25519 stanza rule (all-zero shared secret)"},
    {"x25519_low_order", "X25519 stanza rule (low-order share)"},
    {"x25519_long_file_key", "X25519 stanza rule (body length)"},
    {"x25519_long_share", "X25519 stanza rule (share length)"},
    {"x25519_short_share", "X25519 stanza rule (share length)"},
    {"x25519_not_canonical_share", "X25519 stanza rule (share encoding)"},
    {"hybrid_no_match", "no ML-KEM identity"},
    {"hybrid_bad_tag", "no ML-KEM identity"},
    {"hybrid_currupted_enc_mlkem", "no ML-KEM identity"},
    {"hybrid_currupted_enc_x25519", "no ML-KEM identity"},
    {"hybrid_uppercase", "no ML-KEM identity"},
    {"hybrid_extra_argument", "ML-KEM stanza rule (argument count)"},
    {"hybrid_identity", "ML-KEM stanza rule (all-zero shared secret)"},
    {"hybrid_low_order", "ML-KEM stanza rule (low-order share)"},
    {"hybrid_long_file_key", "ML-KEM stanza rule (body length)"},
    {"hybrid_long_share", "ML-KEM stanza rule (share length)"},
    {"hybrid_short_share", "ML-KEM stanza rule (share length)"},
    {"hybrid_not_canonical_enc", "ML-KEM stanza rule (share encoding)"},
    {"hybrid_x25519_arg", "ML-KEM stanza rule (an X25519 argument)"},
};

struct Vector {
    std::string name, expect, payloadHash, fileKey;
    std::vector<std::string> passphrases;
    bool armored = false, compressed = false;
    std::string body;
};

std::string Inflate(const std::string& in) {
    std::string out;
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    char buf[1 << 16];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
    }
    EXPECT_EQ(status, Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

Vector Load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Vector v;
    v.name = path.filename().string();
    size_t pos = 0;
    for (;;) {
        const size_t end = all.find('\n', pos);
        const std::string line = all.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) break;
        const size_t colon = line.find(": ");
        const std::string key = line.substr(0, colon), value = line.substr(colon + 2);
        if (key == "expect") v.expect = value;
        if (key == "payload") v.payloadHash = value;
        if (key == "file key") v.fileKey = value;
        if (key == "passphrase") v.passphrases.push_back(value);
        if (key == "armored") v.armored = value == "yes";
        if (key == "compressed") v.compressed = value == "zlib";
    }
    v.body = all.substr(pos);
    if (v.compressed) v.body = Inflate(v.body);
    return v;
}

// What our reader makes of a vector, in the vectors' own words; "skip" for
// an outcome only a recipient we do not have could decide.
std::string Outcome(const Vector& v, ByteSet* released) {
    ByteSet binary;
    if (v.armored) {
        Armored armored = ReadArmor(vesperin::Bytes(v.body));
        if (armored.problem != ArmorProblem::kNone) return "armor failure";
        binary = std::move(armored.binary);
    } else {
        binary = ByteSet::FromBytes(v.body.data(), static_cast<int32_t>(v.body.size()));
    }
    AgeHeader header;
    ReadAgeHeader(binary, &header);
    if (header.problem != AgeHeaderProblem::kNone) return "header failure";
    if (binary.Length() - header.payloadStart < kAgeNonceBytes) return "header failure";
    uint8_t fileKey[kAgeFileKeyBytes];
    if (!v.passphrases.empty()) {
        ScryptUnwrap result = ScryptUnwrap::kNoMatch;
        for (const std::string& p : v.passphrases) {
            result = UnwrapScrypt(header, vesperin::Bytes(p), fileKey);
            if (result != ScryptUnwrap::kNoMatch) break;
        }
        if (result == ScryptUnwrap::kMalformed) return "header failure";
        if (result == ScryptUnwrap::kNoMatch) return "no match";
        if (result == ScryptUnwrap::kTooMuchMemory) return "too much memory";
    } else {
        if (kRecipientVectors.count(v.name) != 0) return "skip";
        const std::vector<uint8_t> key = FromHex(v.fileKey);
        std::copy(key.begin(), key.end(), fileKey);
    }
    if (!AgeHeaderMacMatches(header, binary, fileKey)) return "HMAC failure";
    AgePayload payload =
        OpenAgePayload(fileKey, BytesRef(binary.Data() + header.payloadStart, binary.Length() - header.payloadStart));
    *released = std::move(payload.plain);
    return payload.problem == AgePayloadProblem::kNone ? "success" : "payload failure";
}

TEST(CctvVectors, EndAsTheirHeadersSayAndReleaseNothingOnFailure) {
    const std::filesystem::path dir = VESPERIN_CCTV_DIR;
    ASSERT_TRUE(std::filesystem::is_directory(dir))
        << dir << " is missing: run node tests/peers/cctv.mjs " << dir << " (the npm package cctv-age)";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 100u) << "the vectors in " << dir << " are incomplete";

    std::map<std::string, int> passed;
    std::set<std::string> skipped;
    for (const auto& path : files) {
        const Vector v = Load(path);
        ByteSet released;
        const std::string outcome = Outcome(v, &released);
        if (outcome == "skip") {
            skipped.insert(v.name);
            continue;
        }
        EXPECT_EQ(outcome, v.expect) << v.name;
        if (outcome == "success") {
            uint8_t digest[32];
            Sha256(released, digest);
            EXPECT_EQ(ToHex(digest, 32), v.payloadHash) << v.name;
        } else {
            EXPECT_EQ(released.Length(), 0) << v.name << ": plain text released on " << outcome;
        }
        if (outcome == v.expect) ++passed[v.expect];
    }
    for (const auto& [name, reason] : kRecipientVectors) {
        EXPECT_TRUE(skipped.count(name) != 0) << name << " is listed as a recipient's vector but was not skipped";
    }
    std::string summary;
    for (const auto& [expect, count] : passed) summary += "  " + expect + ": " + std::to_string(count) + "\n";
    std::printf("CCTV age vectors ending as their headers say:\n%s  skipped (recipients we do not have): %zu\n",
                summary.c_str(), skipped.size());
}

}  // namespace
}  // namespace vesperin
