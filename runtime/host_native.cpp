// The native stand-in for the program frame: what the unit tests, fuzzers and
// benchmarks link in place of the Win32 layer. Blocks come from calloc and
// are counted so tests can see what was freed; the clock and tick count can
// be pinned.
#include "runtime/host_native.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "runtime/platform.h"
#include "runtime/text.h"

// Bounds of the executable image, defined by the GNU linkers (ld, gold, lld).
// Literals and other constants of the program lie between them.
extern "C" const char __executable_start[];
extern "C" const char _end[];

namespace vesperin {

namespace {

std::atomic<int64_t> liveBlocks{0};

bool tickOverridden = false;
uint32_t tickOverride = 0;

[[noreturn]] void OutOfMemory() {
    std::fputs("out of memory\n", stderr);
    std::abort();
}

bool IsInsideImage(uintptr_t p) {
    return p >= reinterpret_cast<uintptr_t>(__executable_start) &&
           p <= reinterpret_cast<uintptr_t>(_end);
}

}  // namespace

void* Allocate(int32_t size) {
    if (size < 0) OutOfMemory();  // a size that did not fit an int32
    void* p = std::calloc(size > 0 ? static_cast<size_t>(size) : 1, 1);
    if (p == nullptr) OutOfMemory();
    ++liveBlocks;
    return p;
}

// Typed code only ever hands over null, a constant or a block from Allocate,
// so the range checks are all the rule needs; probing whether an arbitrary
// address is readable would only hide faults.
void Release(const void* block) {
    uintptr_t p = reinterpret_cast<uintptr_t>(block);
    if (p < 0x10000 || IsInsideImage(p)) return;
    --liveBlocks;
    std::free(const_cast<void*>(block));
}

// Code page 936 rules: a lead byte 0x81..0xFE starts a double-byte character.
// The full-width blank A1A1 becomes 0x20 and the full-width forms A3A1..A3FD
// become 0x21..0x7D, except A3A4, which is the full-width yen: the code page
// keeps the full-width dollar at A1E7 and the full-width tilde at A1AB, and
// those two map to "$" and "~". The yen (A3A4) and the macron (A3FE) have no
// single-byte form in the code page and stay, as does everything else.
Text MapToHalfWidth(TextRef text) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text.s);
    int64_t length = TextLength(text);
    if (length == 0) return Text();
    char* block = static_cast<char*>(Allocate(length + 1 > INT32_MAX ? -1 : static_cast<int32_t>(length + 1)));
    char* out = block;
    for (int64_t i = 0; i < length;) {
        uint8_t lead = s[i];
        bool doubleByte = lead >= 0x81 && lead <= 0xFE && i + 1 < length;
        if (!doubleByte) {
            *out++ = static_cast<char>(lead);
            ++i;
            continue;
        }
        uint8_t trail = s[i + 1];
        if (lead == 0xA1 && (trail == 0xA1 || trail == 0xAB || trail == 0xE7)) {
            *out++ = trail == 0xA1 ? ' ' : (trail == 0xAB ? '~' : '$');
        } else if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFD && trail != 0xA4) {
            *out++ = static_cast<char>(trail - 0x80);
        } else {
            *out++ = static_cast<char>(lead);
            *out++ = static_cast<char>(trail);
        }
        i += 2;
    }
    return Text::Adopt(block);  // the block may be longer than the text; it is zero-filled
}

uint32_t TickCount() {
    if (tickOverridden) return tickOverride;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());  // wraps like the system's count
}

// The kernel's random source through its device, which the C library can
// open without a system header.
bool FillRandomBytes(uint8_t* bytes, int32_t length) {
    if (length <= 0) return length == 0;
    std::FILE* source = std::fopen("/dev/urandom", "rb");
    if (source == nullptr) return false;
    const size_t got = std::fread(bytes, 1, static_cast<size_t>(length), source);
    std::fclose(source);
    return got == static_cast<size_t>(length);
}

namespace native {

int64_t LiveBlockCount() { return liveBlocks.load(); }

void SetTickCount(uint32_t ticks) {
    tickOverride = ticks;
    tickOverridden = true;
}

void ClearTickCount() { tickOverridden = false; }

}  // namespace native

}  // namespace vesperin
