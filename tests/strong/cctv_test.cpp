// The age format's community test vectors (C2SP/CCTV, from the npm package
// cctv-age, written to VESPERIN_CCTV_DIR by tests/peers/cctv.mjs): every
// vector within what our reader supports ends as its header says, and none
// releases plain text it should not. A vector with an X25519 identity is
// opened with it through the core's X25519 recipient (the identity read as
// an identity file). The ML-KEM recipient is not ours: its vectors run with
// the file key the vector names (header, MAC, STREAM and armor are still
// ours), except those whose outcome is the recipient's own, which are
// listed below with the reason.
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
#include "strong/age_file.h"
#include "strong/age_header.h"
#include "strong/age_scrypt.h"
#include "strong/age_x25519.h"
#include "strong/sha256_blst.h"
#include "strong_fixture.h"

namespace vesperin {
namespace {

// Vectors whose expected outcome only an ML-KEM identity can reach.
const std::map<std::string, std::string> kRecipientVectors = {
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
};

struct Vector {
    std::string name, expect, payloadHash, fileKey;
    std::vector<std::string> passphrases;
    std::string x25519Identities;  // the X25519 identities, one a line: an identity file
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
        if (key == "identity" && value.rfind("AGE-SECRET-KEY-1", 0) == 0) v.x25519Identities += value + "\n";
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
    } else if (!v.x25519Identities.empty()) {
        IdentityFile identities;
        ReadIdentityFile(vesperin::Bytes(v.x25519Identities), &identities);
        if (identities.problem != IdentityFileProblem::kNone) return "bad identity";
        const X25519Unwrap result = UnwrapX25519(header, identities.identities.Data(), identities.count, fileKey);
        if (result == X25519Unwrap::kMalformed) return "header failure";
        if (result == X25519Unwrap::kNotMine) return "no match";
    } else {
        if (kRecipientVectors.count(v.name) != 0) return "skip";
        const std::vector<uint8_t> key = FromHex(v.fileKey);
        std::copy(key.begin(), key.end(), fileKey);
    }
    switch (OpenAgeFile(binary, header, fileKey, released)) {
        case AgeFileProblem::kNone: return "success";
        case AgeFileProblem::kMacMismatch: return "HMAC failure";
        case AgeFileProblem::kBadPayload: return "payload failure";
        case AgeFileProblem::kBadHeader: break;
    }
    return "header failure";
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
    int withX25519 = 0;
    for (const auto& path : files) {
        const Vector v = Load(path);
        withX25519 += !v.x25519Identities.empty() && v.passphrases.empty();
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
    std::printf("CCTV age vectors ending as their headers say:\n%s  opened with an X25519 identity: %d\n"
                "  skipped (recipients we do not have): %zu\n",
                summary.c_str(), withX25519, skipped.size());
}

}  // namespace
}  // namespace vesperin
