// Writes the seed corpora of the fuzz targets from real outputs of the core:
// sealed files from BuildSealedFile, cipher texts, notes files, stamps and
// header blocks as the programs meet them. Salts come from a pinned tick
// count, so the files are the same on every run.
//
//   make_corpus <corpus root>    (tests/fuzz/corpus)
//
// Regression inputs found by fuzzing sit beside the seeds as regression-*
// files; this program leaves them alone.
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "fuzz_support.h"
#include "runtime/datetime.h"
#include "runtime/gbk.h"
#include "runtime/host_native.h"
#include "seal/cipher.h"
#include "seal/notes.h"
#include "seal/sealfile.h"

namespace vesperin::fuzz {
namespace {

std::string root;
int failures = 0;

void Write(const std::string& target, const std::string& name, const std::string& bytes) {
    const std::string dir = root + "/" + target;
    mkdir(root.c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fprintf(stderr, "make_corpus: cannot write %s\n", path.c_str());
        ++failures;
    }
    if (f != nullptr) std::fclose(f);
}

// "2013年5月1日" and the like, in GBK.
std::string Date(int year, int month, int day) {
    return std::to_string(year) + gbk::kYear + std::to_string(month) + gbk::kMonth + std::to_string(day) + gbk::kDay;
}

std::string Clock(int hour, int minute, int second) {
    return std::to_string(hour) + gbk::kHour + std::to_string(minute) + gbk::kMinute + std::to_string(second) +
           gbk::kSecond;
}

// A small stand-in for the viewer image: an executable's first bytes, zero
// bytes, the inner markers the real viewer holds as constants and near
// misses of the outer ones, but no "@" byte beyond those.
std::string FakeImage() {
    std::string image("MZ\x90\0\x03\0\0\0\x04\0\0\0\xFF\xFF\0\0", 16);
    image += "PE\0\0#FFF|----%%@BBB@CCC@AA@##";
    for (int i = 0; i < 64; ++i) image += static_cast<char>((i * 37 + 1) & 0x3F);
    return image;
}

// A letter with a card number, in GBK: "卡号" and "密码".
std::string Letter() {
    return "Dear reader,\r\n\xBF\xA8\xBA\xC5 6222 0201 1122 3344\r\n\xC3\xDC\xC2\xEB 123456\r\n";
}

struct SealSeed {
    const char* name;
    uint8_t flags;
    uint64_t timeBits;
    std::string entry, password, stamp, message;
    size_t cutAt;  // 0: the whole file; else the file cut to this many bytes
};

void SealedFiles() {
    const std::string image = FakeImage();
    const std::string stamp = Date(2013, 5, 1) + Clock(14, 5, 9);
    const SealSeed seeds[] = {
        {"sealed-password", 1, 0, "secret", "  secret ", stamp, Letter(), 0},
        {"sealed-no-password", 2, 0x0018290403190419ull, "", "", Date(2013, 5, 1), Letter(), 0},
        {"sealed-too-early", 3, 0x0000123400098765ull, "x", "pass word", Date(2099, 12, 31) + Clock(23, 59, 59),
         "short", 0},
        {"sealed-dashes", 4, 0x00213b0c00050007ull, "ab", "ab---", stamp, "", 0},
        {"sealed-cut-header", 0, 0x40e5000000000000ull, "secret", "secret", stamp, Letter(), 100},
    };
    native::SetTickCount(1000);
    for (const SealSeed& s : seeds) {
        const Text header = BuildSealHeader(s.password.c_str(), s.stamp.c_str());
        std::string file = Str(BuildSealedFile(Bytes(image), header, s.message.c_str()));
        if (s.cutAt != 0) file.resize(image.size() + s.cutAt);
        ParamWriter params;
        params.Byte(s.flags);
        params.U64(s.timeBits);
        params.ShortString(s.entry);
        params.ShortString(s.password);
        params.ShortString(s.stamp);
        params.LongString(s.message);
        params.LongString(image);
        params.U32(4242);
        Write("fuzz_sealed_file", s.name, params.AppendTo(file));
    }
}

void CipherTexts() {
    const struct {
        const char* name;
        std::string plain;
        int32_t salt;
    } seeds[] = {
        {"cipher-letter", Letter(), 0x1A},
        {"cipher-stamp-header", "|secret----" + Date(2013, 5, 1) + Clock(14, 5, 9) + "|", 0x7FFF},
        {"cipher-empty", "", 0x123},
        {"cipher-high-bytes", "\x81\xFE\xA1\xA1\xFF\x01", 0},
    };
    for (const auto& s : seeds) {
        Write("fuzz_decipher", s.name, Str(EncipherTextWithSalt(s.plain.c_str(), kCipherKey, s.salt)));
    }
    // Lowercase digits and a lone last character, as no writer makes them.
    std::string odd = Str(EncipherTextWithSalt("odd", kCipherKey, 0x4B1));
    for (size_t i = 4; i < odd.size(); ++i) odd[i] = static_cast<char>(odd[i] >= 'A' ? odd[i] + 32 : odd[i]);
    Write("fuzz_decipher", "cipher-lowercase-odd", odd + "F");
}

void Stamps() {
    const struct {
        const char* name;
        std::string text;
    } seeds[] = {
        {"stamp-full", Date(2013, 5, 1) + Clock(14, 5, 9)},
        {"stamp-midnight", Date(2013, 5, 1)},
        {"stamp-hour", Date(2024, 2, 29) + std::to_string(23) + gbk::kHour},
        {"slashes-network", "2013/04/25/11/41/25"},
        {"dashes-clock", "2013-05-01 14:05:09"},
        {"dots", "2013.5.1"},
        {"digits", "20130501140509"},
        {"weekday", Date(2013, 5, 1) + "\xD0\xC7\xC6\xDA\xC8\xFD"},  // 星期三
    };
    for (const auto& s : seeds) Write("fuzz_text_to_datetime", s.name, s.text);
}

void HeaderBlocks() {
    const struct {
        const char* name;
        std::string block;
    } seeds[] = {
        {"http-200",
         "HTTP/1.1 200 OK\r\nDate: Thu, 25 Apr 2013 03:41:25 GMT\r\nServer: Apache\r\n"
         "Last-Modified: Tue, 02 Apr 2013 08:00:00 GMT\r\nContent-Length: 0\r\n\r\n"},
        {"http-404-year-end",
         "Server: nginx\r\nDate: Wed, 31 Dec 2014 20:15:00 GMT\r\nContent-Type: text/html\r\n"
         "Content-Length: 162\r\nConnection: keep-alive\r\n"},
        {"earlier-name-ending-in-date",
         "X-Update-Date: Sun, 06 Nov 1994 00:05:09 GMT\r\nDate: Thu, 25 Apr 2013 03:41:25 GMT\r\n"},
        {"no-gmt", "date: Thu, 25 Apr 2013 03:41:25 +0000\r\nDate: Thu, 25 Apr 2013 03:41:25 +0000\r\n"},
        {"month-upper-case", "Date: Thu, 05 APR 2013 03:41:25 GMT\r\n"},
    };
    for (const auto& s : seeds) Write("fuzz_network_date", s.name, s.block);
}

void NotesFiles() {
    native::SetTickCount(77);
    Write("fuzz_notes_open", "notes-letter", Str(NotesFileBytes(Letter().c_str())));
    Write("fuzz_notes_open", "notes-empty", Str(NotesFileBytes("")));
    Write("fuzz_notes_open", "notes-255", Str(NotesFileBytes(std::string(255, 'n').c_str())));
    Write("fuzz_notes_open", "notes-zero-inside", Str(NotesFileBytes("before")) + std::string(1, '\0') + "after");
}

// The differential target's inputs: a byte naming the primitive, then its
// fields in fuzz_primitives_differential.cpp's order. A data field is a mode
// byte (0 empty, 1 short, 2 long, 3 a run of a given length from a seed) and
// its bytes. The values are the RFCs' examples and the lengths at the edges.
class PrimitiveInput {
public:
    explicit PrimitiveInput(uint8_t primitive) { w_.Byte(primitive); }
    PrimitiveInput& Fixed(const std::string& bytes) {
        for (char c : bytes) w_.Byte(static_cast<uint8_t>(c));
        return *this;
    }
    PrimitiveInput& Byte(uint8_t v) { w_.Byte(v); return *this; }
    PrimitiveInput& U32(uint32_t v) { w_.U32(v); return *this; }
    PrimitiveInput& Data(const std::string& bytes) {
        if (bytes.empty()) {
            w_.Byte(0);
        } else if (bytes.size() < 256) {
            w_.Byte(1);
            w_.ShortString(bytes);
        } else {
            w_.Byte(2);
            w_.LongString(bytes);
        }
        return *this;
    }
    PrimitiveInput& Run(uint32_t length, const std::string& seed) {
        w_.Byte(3);
        w_.U32(length - 1);
        w_.ShortString(seed);
        return *this;
    }
    void Write(const std::string& name) const { fuzz::Write("fuzz_primitives_differential", name, w_.AppendTo("")); }

private:
    ParamWriter w_;
};

std::string Hex(const char* hex) {
    std::string out;
    for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2) {
        out += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
    }
    return out;
}

std::string Counting(int from, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>(from + i);
    return s;
}

void PrimitiveInputs() {
    enum : uint8_t { kAead, kChaCha20, kPoly1305, kHmac, kSha256, kHkdf, kPbkdf2, kSalsa208, kScrypt };
    const std::string key = Counting(0x80, 32);
    const std::string nonce = Hex("070000004041424344454647");
    const std::string aad = Hex("50515253c0c1c2c3c4c5c6c7");
    const std::string ladies =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen "
        "would be it.";
    // flags, tamper mask (0: none), then what else changes (3: nothing)
    PrimitiveInput(kAead).Fixed(key).Fixed(nonce).Data(aad).Data(ladies).Byte(0).Byte(0).Byte(3).Write("aead-rfc8439");
    PrimitiveInput(kAead).Fixed(key).Fixed(nonce).Data("").Data("").Byte(3).Byte(0x80).U32(15).Byte(3)
        .Write("aead-empty-tag-changed");
    PrimitiveInput(kAead).Fixed(key).Fixed(nonce).Run(300, "aad").Run(70000, "letter").Byte(1).Byte(0).Byte(0).Byte(7)
        .Write("aead-long-aad-changed");
    PrimitiveInput(kAead).Fixed(key).Fixed(nonce).Data(aad).Data(ladies).Byte(2).Byte(0).Byte(1).Byte(100)
        .Write("aead-cut-short");
    PrimitiveInput(kChaCha20).Fixed(Counting(0, 32)).Fixed(Hex("000000000000004a00000000")).Data(ladies).U32(1)
        .Write("chacha20-rfc8439");
    PrimitiveInput(kChaCha20).Fixed(key).Fixed(nonce).Run(640, "x").U32(0xFFFFFFFF).Write("chacha20-counter-top");
    const std::string polyKey = Hex("85d6be7857556d337f4452fe42d506a80103808afb0db2fd4abff6af4149f51b");
    PrimitiveInput(kPoly1305).Fixed(polyKey).Data("Cryptographic Forum Research Group").Byte(0).Write("poly1305-rfc8439");
    PrimitiveInput(kPoly1305).Fixed(std::string(16, '\xff') + std::string(16, '\xff')).Run(4096, "\xff").Byte(1).U32(0)
        .Write("poly1305-all-ones");
    PrimitiveInput(kHmac).Data(std::string(131, '\xaa')).Data("Test Using Larger Than Block-Size Key - Hash Key First")
        .U32(10).U32(20).Byte(0).Byte(31).Write("hmac-long-key");
    PrimitiveInput(kHmac).Data("").Run(100000, "m").U32(64).U32(0).Byte(0x01).U32(7).Byte(15).Write("hmac-empty-key");
    PrimitiveInput(kHmac).Data(std::string(64, 'k')).Data("").U32(0).U32(0).Byte(0).Byte(31).Write("hmac-block-key");
    PrimitiveInput(kSha256).Data("abc").U32(1).U32(1).Write("sha256-abc");
    PrimitiveInput(kSha256).Run(1000, "a").U32(55).U32(9).Write("sha256-block-edges");
    PrimitiveInput(kHkdf).Data(std::string(22, '\x0b')).Data(Counting(0, 13)).Data(Counting(0xf0, 10)).U32(41)
        .Write("hkdf-rfc5869");
    PrimitiveInput(kHkdf).Data(std::string(22, '\x0b')).Data("").Data("").U32(8159).Write("hkdf-longest");
    PrimitiveInput(kPbkdf2).Data("passwd").Data("salt").Byte(0).Byte(63).Write("pbkdf2-rfc7914");
    PrimitiveInput(kSalsa208)
        .Fixed(Hex("7e879a214f3ec9867ca940e641718f26baee555b8c61c1b50df846116dcd3b1dee24f319df9b3d8514121e4b5ac5aa32"
                   "76021d2909c74829edebc68db8b8c25e"))
        .Write("salsa208-rfc7914");
    // N = 2^4, r = 1, p = 1 (RFC 7914's first); N = 2^8, r = 8, p = 1 (age's r and p); N = 2^10, r = 1, p = 2
    PrimitiveInput(kScrypt).Data("").Data("").Byte(4).Byte(0).Byte(0).Byte(63).Write("scrypt-rfc7914-first");
    PrimitiveInput(kScrypt).Data("password").Data("NaCl").Byte(8).Byte(7).Byte(0).Byte(63).Write("scrypt-age-r-p");
    PrimitiveInput(kScrypt).Data("pleaseletmein").Data("SodiumChloride").Byte(10).Byte(0).Byte(1).Byte(63)
        .Write("scrypt-n-1024");
    PrimitiveInput(kScrypt).Data("age").Data("").Byte(0).Byte(7).Byte(0).Byte(31).Write("scrypt-n-1-refused");
}

}  // namespace
}  // namespace vesperin::fuzz

int main(int argc, char** argv) {
    using namespace vesperin::fuzz;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus <corpus root>\n");
        return 2;
    }
    root = argv[1];
    SealedFiles();
    CipherTexts();
    Stamps();
    HeaderBlocks();
    NotesFiles();
    PrimitiveInputs();
    return failures == 0 ? 0 : 1;
}
