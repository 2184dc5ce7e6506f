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
    return failures == 0 ? 0 : 1;
}
