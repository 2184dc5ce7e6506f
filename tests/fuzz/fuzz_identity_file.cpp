// The identity file reader on any bytes. Properties: a file over the bound
// is refused whole; a refused file gives no identity and names a line that
// is there and is what the problem says (an identity that does not decode,
// or a line of another kind); a file that reads gives its identities in
// order, each one's line present in the file, and the identities written
// again, one file each with the input's lines as comments, read back the
// same (or the writer refuses comments a line could not hold).
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "strong/age_x25519.h"
#include "strong/bech32.h"

namespace vesperin::fuzz {
namespace {

// The lines of the file as the reader splits them: at LF, one CR before it
// (or at the end) dropped.
std::vector<std::string> LinesOf(const std::string& file) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < file.size()) {
        size_t end = file.find('\n', start);
        if (end == std::string::npos) end = file.size();
        std::string line = file.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool StartsAsIdentity(const std::string& line) {
    static const char kStart[] = "AGE-SECRET-KEY-1";
    if (line.size() < 16) return false;
    for (size_t i = 0; i < 16; ++i) {
        const char c = line[i] >= 'a' && line[i] <= 'z' ? static_cast<char>(line[i] - 32) : line[i];
        if (c != kStart[i]) return false;
    }
    return true;
}

void CheckInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(kIdentityFileMaxBytes) + 16) return;
    const std::string file = InputBytes(data, size);
    IdentityFile read;
    ReadIdentityFile(Bytes(file), &read);
    if (size > static_cast<size_t>(kIdentityFileMaxBytes)) {
        FUZZ_CHECK(read.problem == IdentityFileProblem::kTooLarge);
        return;
    }
    const std::vector<std::string> lines = LinesOf(file);
    if (read.problem != IdentityFileProblem::kNone) {
        FUZZ_CHECK(read.count == 0 && read.identities.Length() == 0);
        if (read.problem == IdentityFileProblem::kNoIdentity) {
            FUZZ_CHECK(read.line == 0);
            for (const std::string& line : lines) FUZZ_CHECK(line.empty() || line[0] == '#');
            return;
        }
        FUZZ_CHECK(read.line >= 1 && static_cast<size_t>(read.line) <= lines.size());
        const std::string& bad = lines[static_cast<size_t>(read.line) - 1];
        FUZZ_CHECK(!bad.empty() && bad[0] != '#');
        FUZZ_CHECK(StartsAsIdentity(bad) == (read.problem == IdentityFileProblem::kBadKey));
        return;
    }
    FUZZ_CHECK(read.count >= 1 && read.identities.Length() == read.count * kX25519Bytes);

    // Each identity is a line of the file, in order.
    size_t next = 0;
    for (int32_t i = 0; i < read.count; ++i) {
        const uint8_t* identity = read.identities.Data() + kX25519Bytes * i;
        std::string text(kX25519IdentityChars, '\0');
        Bech32Encode(Bytes(std::string("AGE-SECRET-KEY-")), BytesRef(identity, kX25519Bytes), true, text.data());
        while (next < lines.size() && lines[next] != text) ++next;
        FUZZ_CHECK(next < lines.size());
        ++next;
    }

    // Written again with the input's lines as comments, each reads back.
    std::vector<BytesRef> comments;
    bool writable = true;
    size_t expected = 14 + kX25519RecipientChars + 1 + kX25519IdentityChars + 1;  // "# public key: …", the key
    for (const std::string& line : lines) {
        comments.push_back(Bytes(line));
        writable = writable && line.find('\r') == std::string::npos && line.find('\0') == std::string::npos;
        expected += line.empty() ? 2 : line.size() + 3;
    }
    const ByteSet written = WriteIdentityFile(read.identities.Data(), comments.data(),
                                              static_cast<int32_t>(comments.size()));
    if (!writable || expected > static_cast<size_t>(kIdentityFileMaxBytes)) {
        FUZZ_CHECK(written.Length() == 0);
        return;
    }
    FUZZ_CHECK(static_cast<size_t>(written.Length()) == expected);
    IdentityFile again;
    ReadIdentityFile(written, &again);
    FUZZ_CHECK(again.problem == IdentityFileProblem::kNone && again.count == 1);
    FUZZ_CHECK(SameBytes(BytesRef(again.identities.Data(), kX25519Bytes),
                         BytesRef(read.identities.Data(), kX25519Bytes)));
}

}  // namespace
}  // namespace vesperin::fuzz

VESPERIN_FUZZ_TARGET(vesperin::fuzz::CheckInput)
