// What reading a strong letter costs before any relay is asked, as the
// size of a hostile stanza grows: the age header of a file with one junk
// stanza of 1 and 5 MB, and the whole strong file of the same sizes as
// the viewer, the command line and the page read it. scripts/bench.sh
// prints the cost per MB at both sizes; a reader that is linear (or stops
// at its bound) gives the same or less per MB at 5 MB.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "strong/age_header.h"
#include "strong/strong_seal.h"

namespace vesperin {
namespace {

// An age header whose one stanza has a body of `bytes` bytes in lines of 64 columns.
std::string JunkHeader(int64_t bytes) {
    std::string h = "age-encryption.org/v1\n-> junk\n";
    for (int64_t i = 0; i < bytes / 48; ++i) h += std::string(64, 'A') + "\n";
    return h + "\n--- " + std::string(43, 'A') + "\n";
}

// The same header, as the age file of a strong sealed file with a tail.
std::string JunkStrongFile(int64_t bytes) {
    const std::string age = JunkHeader(bytes);
    const std::string tail =
        "vesperin-strong 1\nscheme bls-unchained-g1-rfc9380\n"
        "chain 52db9ba70e0cc0f6eaf7803dd07447a1f5477735fd3f661792ba94600c84e971\n"
        "public-key 83cf0f2896adee7eb8b5f01fcad3912212c437e0073e911fb90022d3e760183c8c4b450b6a0a6c3ac6a5776a2d1064"
        "510d1fec758c921cc22b0e17e63aaf4bcb5ed66304de9cf809bd274ca73bab4af5a6e9c76a4bc09e76eae8991ef5ece45a\n"
        "genesis 1692803367\nperiod 3\npassword none\nrelay http://127.0.0.1:1\n";
    std::string file = "MZ" + std::string(62, '\0') + age + tail;
    const uint32_t lengths[2] = {static_cast<uint32_t>(age.size()), static_cast<uint32_t>(tail.size())};
    for (uint32_t n : lengths) {
        for (int i = 0; i < 4; ++i) file += static_cast<char>(n >> (8 * i));
    }
    return file + "VSPSTRG1";
}

BytesRef Bytes(const std::string& s) {
    return BytesRef(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
}

void BM_ReadAgeHeader(benchmark::State& state) {
    const std::string file = JunkHeader(state.range(0));
    for (auto _ : state) {
        AgeHeader header;
        ReadAgeHeader(Bytes(file), &header);
        benchmark::DoNotOptimize(header.problem);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

void BM_ReadStrongLetter(benchmark::State& state) {
    const std::string file = JunkStrongFile(state.range(0));
    for (auto _ : state) {
        StrongLetter letter;
        ReadStrongLetter(Bytes(file), &letter);
        benchmark::DoNotOptimize(letter.problem);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

BENCHMARK(BM_ReadAgeHeader)->Arg(1000000)->Arg(5000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadStrongLetter)->Arg(1000000)->Arg(5000000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vesperin

BENCHMARK_MAIN();
