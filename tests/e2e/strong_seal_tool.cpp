// Writes strong sealed files for the end-to-end tests with the core itself,
// around a given strong viewer image:
//
//   strong_seal_tool --viewer EXE (--letter FILE --round N | --age FILE)
//                    (--chain-info JSON | --quicknet) -o OUT
//                    [--password-file FILE] [--relay URL]...
//
// --letter seals the file's bytes to round N (SealStrong); the password is
// the password file's first line (its line break not counted). --age wraps
// a tlock age file another implementation wrote (binary or armored) as it
// is, with the tail the options give (BuildStrongFile). The chain is drand's
// /info JSON (tests/peers/test-chain.json) or the built-in quicknet.
// Exit codes: 0 written, 2 bad command line or input, 3 refused by the
// sealing (its problem number on standard error).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "strong/age_armor.h"
#include "strong/chain.h"
#include "strong/strong_file.h"
#include "strong/strong_seal.h"
#include "strong/tlock.h"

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
    std::fprintf(stderr, "strong_seal_tool: %s\n", what.c_str());
    return 2;
}

struct Options {
    std::string viewer, letter, age, chainInfo, out, passwordFile, round;
    bool quicknet = false;
    std::vector<std::string> relays;
};

bool Parse(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--quicknet") {
            o->quicknet = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (flag == "--viewer") o->viewer = value;
        else if (flag == "--letter") o->letter = value;
        else if (flag == "--round") o->round = value;
        else if (flag == "--age") o->age = value;
        else if (flag == "--chain-info") o->chainInfo = value;
        else if (flag == "-o") o->out = value;
        else if (flag == "--password-file") o->passwordFile = value;
        else if (flag == "--relay") o->relays.push_back(value);
        else return false;
    }
    return !o->viewer.empty() && !o->out.empty() && (o->letter.empty() != o->age.empty()) &&
           (o->chainInfo.empty() == o->quicknet);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, &o)) {
        return Fail("usage: --viewer EXE (--letter FILE --round N | --age FILE) (--chain-info JSON | --quicknet) "
                    "-o OUT [--password-file FILE] [--relay URL]...");
    }
    std::string viewer, info;
    if (!ReadFile(o.viewer, &viewer)) return Fail("the viewer image cannot be read");
    ChainInfo chain = QuicknetChain();
    if (!o.quicknet) {
        if (!ReadFile(o.chainInfo, &info)) return Fail("the chain info cannot be read");
        if (ReadChainInfo(Bytes(info), &chain) != ChainInfoProblem::kNone) return Fail("the chain info does not read");
    }
    std::vector<BytesRef> relays;
    for (const std::string& r : o.relays) relays.push_back(Bytes(r));

    ByteSet file;
    if (!o.age.empty()) {
        std::string age;
        if (!ReadFile(o.age, &age)) return Fail("the age file cannot be read");
        ByteSet binary = ByteSet::FromBytes(age.data(), static_cast<int32_t>(age.size()));
        if (LooksArmored(Bytes(age))) {
            Armored armored = ReadArmor(Bytes(age));
            if (armored.problem != ArmorProblem::kNone) return Fail("the armored age file does not read");
            binary = armored.binary;
        }
        StrongTail tail{};
        tail.chain = chain;
        tail.relayCount = static_cast<int32_t>(relays.size());
        for (size_t i = 0; i < relays.size() && i < kMaxRelays; ++i) tail.relays[i] = relays[i];
        file = BuildStrongFile(Bytes(viewer), binary, tail);
        if (file.Length() == 0) return Fail("the tail would not read back");
    } else {
        std::string letter, password;
        if (!ReadFile(o.letter, &letter)) return Fail("the letter cannot be read");
        if (!o.passwordFile.empty()) {
            if (!ReadFile(o.passwordFile, &password)) return Fail("the password file cannot be read");
            password = password.substr(0, password.find_first_of("\r\n"));
        }
        uint64_t round = 0;
        if (!ReadDecimal(TextBytes(o.round.c_str()), &round)) return Fail("--round is no decimal number");
        StrongSealRequest request{};
        request.letter = Bytes(letter);
        request.password = Bytes(password);
        request.chain = chain;
        request.relayCount = static_cast<int32_t>(relays.size());
        request.relays = relays.data();
        request.round = round;
        request.viewerImage = Bytes(viewer);
        StrongSealed sealed = SealStrong(request, SystemRandom());
        if (sealed.problem != StrongSealProblem::kNone) {
            std::fprintf(stderr, "strong_seal_tool: the sealing refused (problem %d)\n",
                         static_cast<int>(sealed.problem));
            return 3;
        }
        file = static_cast<ByteSet&&>(sealed.file);
    }
    std::ofstream out(o.out, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.Data()), file.Length());
    out.close();
    if (!out) return Fail("the output cannot be written");
    return 0;
}
