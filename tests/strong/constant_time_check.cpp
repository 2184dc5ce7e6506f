// The constant-time check of what touches secrets, run under Valgrind's
// memcheck (tests/strong/constant_time.cmake). Secrets are marked undefined;
// a branch or a memory index that depends on them is then reported as a use
// of an uninitialised value. Results are marked defined before the program
// looks at them, as a caller does with a verdict it acts on.
//
//   constant_time_check primitives   the strong seal's code: must be clean
//   constant_time_check leaky        an early-exit comparison: must be reported
//
// Built with the products' optimisation and without sanitizers, which do not
// run under Valgrind. Outside Valgrind it checks nothing, so it refuses to run.
#include <valgrind/memcheck.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "strong/age_header.h"
#include "strong/chacha20poly1305.h"
#include "strong/hmac.h"
#include "strong/secrets.h"
#include "primitive_steps.h"

namespace vesperin {
namespace {

int failures = 0;

void Secret(const void* p, size_t n) { VALGRIND_MAKE_MEM_UNDEFINED(p, n); }
void Public(const void* p, size_t n) { VALGRIND_MAKE_MEM_DEFINED(p, n); }

// A verdict made public, then acted on.
bool Disclosed(bool verdict) {
    Public(&verdict, sizeof verdict);
    return verdict;
}

void Expect(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "constant_time_check: %s gave the wrong result\n", what);
        ++failures;
    }
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + 31 * i);
    return v;
}

// The lengths that take each path: none, a part of a block, whole blocks, and more.
const int32_t kLengths[] = {0, 1, 15, 16, 17, 63, 64, 65, 200};

void TagComparison() {
    for (int32_t n : {16, 32}) {
        for (int where : {-1, 0, n - 1}) {  // equal, first byte differs, last byte differs
            std::vector<uint8_t> a = Pattern(n, 7), b = a;
            if (where >= 0) b[where] ^= 1;
            Secret(a.data(), a.size());
            Secret(b.data(), b.size());
            Expect(Disclosed(SameSecretBytes(a.data(), b.data(), n)) == (where < 0), "SameSecretBytes");
        }
    }
}

void ChaCha20() {
    for (int32_t n : kLengths) {
        std::vector<uint8_t> key = Pattern(32, 1), nonce = Pattern(12, 2), text = Pattern(n, 3);
        Secret(key.data(), key.size());
        Secret(text.data(), text.size());
        ChaCha20Xor(key.data(), nonce.data(), 1, text.data(), n);
        Public(text.data(), text.size());
    }
}

void Poly1305Tags() {
    for (int32_t n : kLengths) {
        // A key and text of a pattern, and all ones: the limbs at their
        // largest, so the final reduction is taken.
        const std::vector<uint8_t> cases[][2] = {{Pattern(32, 4), Pattern(n, 5)},
                                                 {std::vector<uint8_t>(32, 0xFF), std::vector<uint8_t>(n, 0xFF)}};
        for (const auto& c : cases) {
            std::vector<uint8_t> key = c[0], message = c[1];
            Secret(key.data(), key.size());
            Secret(message.data(), message.size());
            uint8_t tag[16];
            Poly1305(key.data(), BytesRef(message.empty() ? nullptr : message.data(), n), tag);
            Public(tag, sizeof tag);
        }
    }
}

void Aead() {
    for (int32_t n : kLengths) {
        const std::vector<uint8_t> key = Pattern(32, 6), nonce = Pattern(12, 7), aad = Pattern(n, 8),
                                   plain = Pattern(n, 9);
        // Sealing: key and text secret.
        std::vector<uint8_t> sealed(n + kAeadTagBytes), k = key, p = plain;
        Secret(k.data(), k.size());
        Secret(p.data(), p.size());
        AeadSeal(k.data(), nonce.data(), BytesRef(aad.data(), n), p.data(), n, sealed.data());
        Public(sealed.data(), sealed.size());  // what goes into the file

        // Opening: the key secret, the sealed text as the file gives it; the
        // genuine one and one with its tag changed.
        for (bool tampered : {false, true}) {
            std::vector<uint8_t> input = sealed, out(n + 1);
            if (tampered) input[n] ^= 0x80;
            Secret(k.data(), k.size());
            const bool opened = Disclosed(
                AeadOpen(k.data(), nonce.data(), BytesRef(aad.data(), n), BytesRef(input.data(), n + 16), out.data()));
            Public(out.data(), out.size());
            Expect(opened == !tampered, "AeadOpen's verdict");
            Expect(!opened || std::memcmp(out.data(), plain.data(), n) == 0, "AeadOpen's text");
        }
    }
}

void Hmac() {
    // Keys shorter than, as long as and longer than the block (hashed first).
    for (int32_t keyLength : {16, 32, 64, 65, 100}) {
        for (int32_t n : kLengths) {
            std::vector<uint8_t> key = Pattern(keyLength, 10), message = Pattern(n, 11);
            Secret(key.data(), key.size());
            Secret(message.data(), message.size());
            uint8_t tag[32];
            HmacSha256Of(BytesRef(key.data(), keyLength), BytesRef(message.empty() ? nullptr : message.data(), n), tag);
            Public(tag, sizeof tag);
        }
    }
    std::vector<uint8_t> secret = Pattern(16, 12), out(64);
    Secret(secret.data(), secret.size());
    Hkdf(BytesRef(secret.data(), 16), BytesRef(), TextBytes("header"), out.data(), 64);
    Public(out.data(), out.size());
}

void AgeHeaderMacCheck() {
    std::vector<uint8_t> fileKey = Pattern(kAgeFileKeyBytes, 13);
    const std::vector<uint8_t> body = Pattern(32, 14);
    const AgeStanzaToWrite stanza(TextBytes("X25519 c2VjcmV0"), BytesRef(body.data(), 32));
    const ByteSet written = WriteAgeHeader(&stanza, 1, fileKey.data());
    for (bool tampered : {false, true}) {
        std::vector<uint8_t> file(written.Data(), written.Data() + written.Length());
        AgeHeader header;
        ReadAgeHeader(BytesRef(file.data(), static_cast<int32_t>(file.size())), &header);
        Expect(header.problem == AgeHeaderProblem::kNone, "ReadAgeHeader");
        if (tampered) header.mac[31] ^= 1;
        Secret(fileKey.data(), fileKey.size());
        const bool matches = Disclosed(
            AgeHeaderMacMatches(header, BytesRef(file.data(), static_cast<int32_t>(file.size())), fileKey.data()));
        Public(fileKey.data(), fileKey.size());
        Expect(matches == !tampered, "AgeHeaderMacMatches");
    }
}

// The fixture the check must catch: a comparison that stops at the first
// difference, so its time tells how many leading bytes of a guess are right.
__attribute__((noinline)) bool LeakyCompare(const uint8_t* a, const uint8_t* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

void Leaky() {
    std::vector<uint8_t> a = Pattern(16, 15), b = a;
    b[9] ^= 1;
    Secret(a.data(), a.size());
    Secret(b.data(), b.size());
    Expect(!Disclosed(LeakyCompare(a.data(), b.data(), 16)), "LeakyCompare");
}

}  // namespace
}  // namespace vesperin

int main(int argc, char** argv) {
    using namespace vesperin;
    if (!RUNNING_ON_VALGRIND) {
        std::fprintf(stderr, "constant_time_check: run it under valgrind; outside it checks nothing\n");
        return 2;
    }
    const char* what = argc == 2 ? argv[1] : "";
    if (std::strcmp(what, "primitives") == 0) {
        TagComparison();
        ChaCha20();
        Poly1305Tags();
        Aead();
        Hmac();
        AgeHeaderMacCheck();
        std::printf("checked: SameSecretBytes, ChaCha20, Poly1305, ChaCha20-Poly1305 seal and open, "
                    "HMAC-SHA-256, HKDF-SHA-256, the age header's MAC check\n");
    } else if (std::strcmp(what, "leaky") == 0) {
        Leaky();
        std::printf("checked: the leaky fixture\n");
    } else {
        std::fprintf(stderr, "usage: constant_time_check primitives|leaky\n");
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
