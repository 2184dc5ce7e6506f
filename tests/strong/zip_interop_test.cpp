// A letter with files against other programs: sealed by the core with a
// recovery key, its age file opened by age itself (`age -d -i`) gives a
// .zip that Info-ZIP's unzip and Python's zipfile take apart into each file
// byte for byte under its own name, the words as letter.txt among them; and
// an archive Python's zipfile writes (stored, the UTF-8 flag on its
// Chinese names) reads in our reader. A missing age, unzip or Python fails
// these tests rather than skipping them.
#include <algorithm>
#include <string>
#include <vector>

#include "letters/letter_contents.h"
#include "peer_shell.h"
#include "strong/age_x25519.h"
#include "strong/strong_seal.h"
#include "strong/x25519.h"
#include "strong_fixture.h"
#include "test_chain.h"

namespace vesperin {
namespace {

class ZipInterop : public PeerFolder {
protected:
    void SetUp() override {
        ASSERT_EQ(Shell("age --version").status, 0) << "age is not installed: run scripts/setup.sh";
        ASSERT_EQ(Shell("unzip -v").status, 0) << "unzip is not installed: run scripts/setup.sh";
        ASSERT_EQ(Shell("python3 -c 'import zipfile'").status, 0) << "python3 is not installed";
        PeerFolder::SetUp();
    }
};

std::string Noise(size_t size, uint32_t seed) {
    std::string s(size, '\0');
    uint32_t x = seed;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x);
    }
    return s;
}

struct Attached {
    std::string name, bytes;
};

// The three files of a birthday letter: a photo of a few MB, a recording,
// and a note with a Chinese name.
std::vector<Attached> BirthdayFiles() {
    return {
        {"IMG_20240501_120000.jpg",
         std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + Noise(3 * 1024 * 1024 + 333, 7) + "\xFF\xD9"},
        {"\xE7\x94\x9F\xE6\x97\xA5\xE5\xBD\x95\xE9\x9F\xB3.m4a",  // 生日录音.m4a
         std::string("\x00\x00\x00\x20" "ftypM4A ", 12) + Noise(1500000, 11)},
        {"\xE7\xBB\x99\xE5\xB0\x8F\xE9\x9B\xA8\xE7\x9A\x84\xE8\xAF\x9D.txt",  // 给小雨的话.txt
         "\xE5\xA6\x88\xE5\xA6\x88\xE7\x88\xB1\xE4\xBD\xA0\xE3\x80\x82\r\n"},
    };
}

const char kWords[] = "\xE5\xB0\x8F\xE9\x9B\xA8\xEF\xBC\x9A\xE5\x8D\x81\xE5\x85\xAB\xE5\xB2\x81"
                      "\xE7\x94\x9F\xE6\x97\xA5\xE5\xBF\xAB\xE4\xB9\x90\xEF\xBC\x81\n";  // 小雨：十八岁生日快乐！

// Python's zipfile on an archive: each entry's name (hex of its UTF-8) and
// size and SHA-256, one per line, in order.
const char kPythonList[] = R"(
import hashlib, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for info in z.infolist():
        data = z.read(info)
        print(info.filename.encode('utf-8').hex(), info.compress_type, len(data), hashlib.sha256(data).hexdigest())
)";

std::string Sha256Hex(const std::string& bytes, const std::string& dir) {
    WriteFile(dir + "/sha.in", bytes);
    const ShellRun run = Shell("sha256sum " + dir + "/sha.in");
    return run.out.substr(0, 64);
}

std::string HexOf(const std::string& s) {
    return ToHex(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST_F(ZipInterop, AgeAndUnzipAndPythonGiveEveryFileUnderItsOwnName) {
    const std::vector<Attached> files = BirthdayFiles();
    std::vector<LetterFile> list;
    for (const Attached& f : files) list.push_back({vesperin::Bytes(f.name), vesperin::Bytes(f.bytes), 0x58A16000});
    uint8_t identity[32];
    for (int i = 0; i < 32; ++i) identity[i] = static_cast<uint8_t>(0x40 + 5 * i);
    uint8_t recipient[32];
    X25519Base(identity, recipient);
    const TestChain chain(21, "zip-interop");
    const std::string image = "MZ" + std::string(100, 'v');
    const std::string relay = "http://127.0.0.1:8080";
    const BytesRef relayRef = vesperin::Bytes(relay);
    StrongSealRequest request;
    request.letter = TextBytes(kWords);
    request.chain = chain.chain;
    request.relayCount = 1;
    request.relays = &relayRef;
    request.round = 5000;
    request.viewerImage = vesperin::Bytes(image);
    request.recoveryKey = recipient;
    request.files = list.data();
    request.fileCount = static_cast<int32_t>(list.size());
    const StrongSealed sealed = SealStrong(request, SystemRandom());
    ASSERT_EQ(sealed.problem, StrongSealProblem::kNone);
    StrongLetter letter;
    ReadStrongLetter(sealed.file, &letter);
    ASSERT_EQ(letter.problem, StrongFileProblem::kNone);
    ASSERT_TRUE(letter.file.tail.files);

    // As `vesperin export` gives it, then age with the recovery key.
    WriteFile(Path("letter.age"), std::string(reinterpret_cast<const char*>(letter.file.ageFile.p),
                                               static_cast<size_t>(letter.file.ageFile.n)));
    const ByteSet key = WriteIdentityFile(identity, nullptr, 0);
    WriteFile(Path("key.txt"), Str(key));
    ASSERT_EQ(Shell("age -d -i " + Path("key.txt") + " -o " + Path("letter.zip") + " " + Path("letter.age")).status,
              0);

    std::vector<Attached> expected = {{"letter.txt", kWords}};
    expected.insert(expected.end(), files.begin(), files.end());

    // Info-ZIP's unzip: the files, and nothing else, under their names.
    const ShellRun unzipped = Shell("env LC_ALL=C.UTF-8 unzip -q " + Path("letter.zip") + " -d " + Path("out"));
    ASSERT_EQ(unzipped.status, 0) << unzipped.out;
    std::vector<std::string> names, found;
    for (const Attached& f : expected) names.push_back(f.name);
    for (const auto& entry : std::filesystem::directory_iterator(Path("out"))) {
        found.push_back(entry.path().filename().string());
        // Files the recipient may read and write, as any saved file.
        EXPECT_EQ(entry.status().permissions() & std::filesystem::perms::owner_all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << found.back();
    }
    std::sort(names.begin(), names.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, names);
    for (const Attached& f : expected) {
        EXPECT_TRUE(ReadFile(Path("out/" + f.name)) == f.bytes) << f.name;
    }

    // Python's zipfile: the same entries in the sealer's order, stored.
    WriteFile(Path("list.py"), kPythonList);
    const ShellRun python = Shell("python3 " + Path("list.py") + " " + Path("letter.zip"));
    ASSERT_EQ(python.status, 0);
    std::string lines;
    for (const Attached& f : expected) {
        lines += HexOf(f.name) + " 0 " + std::to_string(f.bytes.size()) + " " + Sha256Hex(f.bytes, dir_.string()) + "\n";
    }
    EXPECT_EQ(python.out, lines);
}

// What Python's zipfile writes: version 2.0 made on Unix, its own
// permissions and times, the UTF-8 flag only where a name needs it.
const char kPythonWrite[] = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:
    z.writestr('letter.txt', 'Dear Xiaoyu,\nhappy birthday!\n'.encode())
    info = zipfile.ZipInfo('\u7167\u7247.jpg', date_time=(2024, 5, 1, 12, 0, 2))
    z.writestr(info, bytes(range(256)) * 40)
    z.write(sys.argv[2], arcname='\u5f55\u97f3 one.m4a')
)";

TEST_F(ZipInterop, AnArchivePythonWritesReadsInOurs) {
    WriteFile(Path("write.py"), kPythonWrite);
    const std::string recording = Noise(70000, 3);
    WriteFile(Path("recording.m4a"), recording);
    ASSERT_EQ(Shell("python3 " + Path("write.py") + " " + Path("python.zip") + " " + Path("recording.m4a")).status, 0);
    const std::string zip = ReadFile(Path("python.zip"));
    std::string photo;
    for (int i = 0; i < 40; ++i) {
        for (int b = 0; b < 256; ++b) photo.push_back(static_cast<char>(b));
    }
    LetterContents contents;
    ContentsOfBareLetter(vesperin::Bytes(zip), &contents);
    ASSERT_TRUE(contents.files) << static_cast<int>(contents.archive.zip.problem);
    EXPECT_EQ(Str(ByteSet::FromBytes(contents.words.p, contents.words.n)), "Dear Xiaoyu,\nhappy birthday!\n");
    ASSERT_EQ(contents.fileCount, 2);
    const ZipEntry& first = contents.fileEntries[0];
    EXPECT_EQ(Str(ByteSet::FromBytes(first.name.p, first.name.n)), "\xE7\x85\xA7\xE7\x89\x87.jpg");
    EXPECT_TRUE(SameBytes(first.data, vesperin::Bytes(photo)));
    EXPECT_EQ(first.info.modified, 0x58A16001u);
    EXPECT_TRUE(first.info.utf8Flag);
    EXPECT_EQ(first.info.madeBy >> 8, 3);
    const ZipEntry& second = contents.fileEntries[1];
    EXPECT_EQ(Str(ByteSet::FromBytes(second.name.p, second.name.n)), "\xE5\xBD\x95\xE9\x9F\xB3 one.m4a");
    EXPECT_TRUE(SameBytes(second.data, vesperin::Bytes(recording)));
    // Its words' entry goes without the flag (an ASCII name), and written
    // back it is Python's archive byte for byte.
    ZipArchive read;
    ReadZip(vesperin::Bytes(zip), &read);
    ASSERT_EQ(read.problem, ZipProblem::kNone);
    EXPECT_FALSE(read.entries[0].info.utf8Flag);
    EXPECT_TRUE(Str(WriteZip(read.entries, read.count).zip) == zip);
}

}  // namespace
}  // namespace vesperin
