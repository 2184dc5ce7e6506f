// Wraps a tlock age file another implementation wrote (binary or armored)
// as a strong sealed file for the tests, with the core's own writer
// (AssembleStrongFile): the given strong viewer image, the age file as it is,
// and a tail of the built-in quicknet chain (or the chain of --chain-info,
// a drand /info JSON) and the given relays. The strong viewer's own letters
// are sealed with `vesperin seal --strong`; this also wraps letters no
// front end seals (a round past the horizon, as the page's far-moment
// tests need).
//
//   strong_wrap_tool --viewer EXE --age FILE -o OUT [--relay URL]... [--password scrypt] [--chain-info FILE]
//                    [--recovery age1…]
//
// --password scrypt says the age file's plain text is itself an age file of
// one scrypt stanza, as a strong seal with a password holds it; --recovery
// names the recipient of the age file's X25519 stanza, as a letter sealed
// with a recovery key has it.
//
// Exit codes: 0 written, 2 bad command line or input.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "strong/age_armor.h"
#include "strong/chain.h"
#include "strong/strong_file.h"

namespace {

using namespace vesperin;

bool ReadFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

BytesRef Bytes(const std::string& s) {
    return BytesRef(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "strong_wrap_tool: %s\n", what.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string viewerPath, agePath, outPath, chainPath;
    std::vector<std::string> relays;
    std::string recovery;
    bool password = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--viewer") viewerPath = value;
        else if (flag == "--age") agePath = value;
        else if (flag == "-o") outPath = value;
        else if (flag == "--relay") relays.push_back(value);
        else if (flag == "--password" && value == "scrypt") password = true;
        else if (flag == "--chain-info") chainPath = value;
        else if (flag == "--recovery") recovery = value;
        else return Fail("unknown option " + flag);
    }
    if (argc % 2 == 0 || viewerPath.empty() || agePath.empty() || outPath.empty() || relays.empty() ||
        relays.size() > static_cast<size_t>(kMaxRelays)) {
        return Fail("usage: --viewer EXE --age FILE -o OUT --relay URL [--relay URL]... [--password scrypt]");
    }
    std::string viewer, age;
    if (!ReadFile(viewerPath, &viewer) || !ReadFile(agePath, &age)) return Fail("an input file cannot be read");
    ByteSet binary = ByteSet::FromBytes(age.data(), static_cast<int32_t>(age.size()));
    if (LooksArmored(Bytes(age))) {
        Armored armored = ReadArmor(Bytes(age));
        if (armored.problem != ArmorProblem::kNone) return Fail("the armored age file does not read");
        binary = armored.binary;
    }
    StrongTail tail{};
    tail.chain = QuicknetChain();
    std::string json;
    if (!chainPath.empty() && (!ReadFile(chainPath, &json) || ReadChainInfo(Bytes(json), &tail.chain) != ChainInfoProblem::kNone)) {
        return Fail("--chain-info is not a chain info whose hash follows from its values");
    }
    tail.password = password;
    tail.recovery = Bytes(recovery);
    tail.relayCount = static_cast<int32_t>(relays.size());
    for (size_t i = 0; i < relays.size(); ++i) tail.relays[i] = Bytes(relays[i]);
    const ByteSet file = AssembleStrongFile(Bytes(viewer), binary, tail);
    if (file.Length() == 0) return Fail("the tail would not read back (a relay that is no relay URL?)");
    std::ofstream out(outPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.Data()), file.Length());
    out.close();
    if (!out) return Fail("the output cannot be written");
    return 0;
}
