// Writes strong sealed files for the end-to-end tests with the core itself
// (SealStrong), around a given strong viewer image:
//
//   strong_seal_tool VIEWER_EXE LETTER_FILE CHAIN_INFO_JSON ROUND OUT
//                    [--password-file FILE] [--relay URL]...
//
// The letter is taken byte for byte; the password is the password file's
// first line (its line break not counted). The chain is drand's /info JSON
// (tests/peers/test-chain.json). Exit codes: 0 written, 2 bad command line
// or input, 3 refused by the sealing (its problem number on standard error).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "strong/chain.h"
#include "strong/strong_seal.h"
#include "strong/tlock.h"

namespace {

using namespace vesperin;

bool ReadFile(const char* path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

BytesRef Bytes(const std::string& s) {
    return BytesRef(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
}

int Fail(const char* what) {
    std::fprintf(stderr, "strong_seal_tool: %s\n", what);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) return Fail("usage: VIEWER_EXE LETTER_FILE CHAIN_INFO_JSON ROUND OUT [--password-file F] [--relay URL]...");
    std::string viewer, letter, info, password;
    std::vector<std::string> relays;
    if (!ReadFile(argv[1], &viewer) || !ReadFile(argv[2], &letter) || !ReadFile(argv[3], &info)) {
        return Fail("an input file cannot be read");
    }
    uint64_t round = 0;
    if (!ReadDecimal(TextBytes(argv[4]), &round)) return Fail("ROUND is no decimal number");
    for (int i = 6; i < argc; i += 2) {
        if (i + 1 >= argc) return Fail("an option without its value");
        if (std::strcmp(argv[i], "--password-file") == 0) {
            if (!ReadFile(argv[i + 1], &password)) return Fail("the password file cannot be read");
            password = password.substr(0, password.find_first_of("\r\n"));
        } else if (std::strcmp(argv[i], "--relay") == 0) {
            relays.push_back(argv[i + 1]);
        } else {
            return Fail("an unknown option");
        }
    }
    ChainInfo chain{};
    if (ReadChainInfo(Bytes(info), &chain) != ChainInfoProblem::kNone) return Fail("the chain info does not read");
    std::vector<BytesRef> relayRefs;
    for (const std::string& r : relays) relayRefs.push_back(Bytes(r));
    StrongSealRequest request{};
    request.letter = Bytes(letter);
    request.password = Bytes(password);
    request.chain = chain;
    request.relayCount = static_cast<int32_t>(relayRefs.size());
    request.relays = relayRefs.data();
    request.round = round;
    request.viewerImage = Bytes(viewer);
    const StrongSealed sealed = SealStrong(request, SystemRandom());
    if (sealed.problem != StrongSealProblem::kNone) {
        std::fprintf(stderr, "strong_seal_tool: the sealing refused (problem %d)\n", static_cast<int>(sealed.problem));
        return 3;
    }
    std::ofstream out(argv[5], std::ios::binary);
    out.write(reinterpret_cast<const char*>(sealed.file.Data()), sealed.file.Length());
    out.close();
    if (!out) return Fail("the output cannot be written");
    return 0;
}
