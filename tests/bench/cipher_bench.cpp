// Throughput of the text cipher against a plain hex encode and decode of the
// same bytes. The baseline does the least any cipher of this form must do
// (one block from Allocate, one table lookup per half byte), so the ratio
// shows what the key and salt walk costs on top. scripts/bench.sh reads the
// JSON output and checks the bounds.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "runtime/text.h"
#include "seal/cipher.h"

namespace vesperin {
namespace {

// A text of n non-zero bytes, every value occurring.
std::string PlainText(int64_t n) {
    std::string s(static_cast<size_t>(n), '\0');
    uint32_t x = 12345;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(1 + (x >> 16) % 255);
    }
    return s;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

Text HexEncode(const std::string& plain) {
    char* out = static_cast<char*>(Allocate(static_cast<int32_t>(2 * plain.size() + 1)));
    char* w = out;
    for (unsigned char b : plain) {
        w[0] = kHexDigits[b >> 4];
        w[1] = kHexDigits[b & 0xF];
        w += 2;
    }
    return Text::Adopt(out);
}

struct HexValues {
    uint8_t v[256] = {};
    HexValues() {
        for (int c = 0; c < 10; ++c) v['0' + c] = static_cast<uint8_t>(c);
        for (int c = 0; c < 6; ++c) v['A' + c] = v['a' + c] = static_cast<uint8_t>(10 + c);
    }
};
const HexValues kHexValues;

Text HexDecode(const Text& hex) {
    const char* s = hex.c_str();
    const int32_t pairs = TextLength(hex) / 2;
    char* out = static_cast<char*>(Allocate(pairs + 1));
    for (int32_t i = 0; i < pairs; ++i) {
        out[i] = static_cast<char>(kHexValues.v[static_cast<uint8_t>(s[2 * i])] << 4 |
                                   kHexValues.v[static_cast<uint8_t>(s[2 * i + 1])]);
    }
    return Text::Adopt(out);
}

void BM_Encipher(benchmark::State& state) {
    const std::string plain = PlainText(state.range(0));
    for (auto _ : state) {
        Text cipher = EncipherText(plain.c_str(), kCipherKey);
        benchmark::DoNotOptimize(cipher.c_str());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Decipher(benchmark::State& state) {
    const std::string plain = PlainText(state.range(0));
    const Text cipher = EncipherText(plain.c_str(), kCipherKey);
    for (auto _ : state) {
        Text back = DecipherText(cipher, kCipherKey);
        benchmark::DoNotOptimize(back.c_str());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_HexEncode(benchmark::State& state) {
    const std::string plain = PlainText(state.range(0));
    for (auto _ : state) {
        Text hex = HexEncode(plain);
        benchmark::DoNotOptimize(hex.c_str());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_HexDecode(benchmark::State& state) {
    const Text hex = HexEncode(PlainText(state.range(0)));
    for (auto _ : state) {
        Text back = HexDecode(hex);
        benchmark::DoNotOptimize(back.c_str());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Sizes in plain bytes: 1 KiB, 64 KiB, 1 MiB.
#define VESPERIN_SIZES ->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)
BENCHMARK(BM_Encipher) VESPERIN_SIZES;
BENCHMARK(BM_Decipher) VESPERIN_SIZES;
BENCHMARK(BM_HexEncode) VESPERIN_SIZES;
BENCHMARK(BM_HexDecode) VESPERIN_SIZES;

}  // namespace
}  // namespace vesperin

BENCHMARK_MAIN();
