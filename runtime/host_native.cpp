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

#include "runtime/gbk.h"
#include "runtime/platform.h"
#include "runtime/text.h"

namespace vesperin {

namespace {

std::atomic<int64_t> liveBlocks{0};

bool tickOverridden = false;
uint32_t tickOverride = 0;

[[noreturn]] void OutOfMemory() {
    std::fputs("out of memory\n", stderr);
    std::abort();
}

}  // namespace

void* Allocate(int32_t size) {
    if (size < 0) OutOfMemory();  // a size that did not fit an int32
    void* p = std::calloc(size > 0 ? static_cast<size_t>(size) : 1, 1);
    if (p == nullptr) OutOfMemory();
    ++liveBlocks;
    return p;
}

// Anything but null or a block from Allocate is a fault that AddressSanitizer
// reports, as it should.
void Release(const void* block) {
    if (block == nullptr) return;
    --liveBlocks;
    std::free(const_cast<void*>(block));
}

// The system's mapping as it reads code page 936: the full-width blank A1A1
// becomes 0x20 and the full-width forms A3A1..A3FD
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
        // The scans' lead-byte rule: it differs from the code page only for
        // 0x80 and 0xFF before a full-width form, which no text the core
        // maps (numbers in stamps and in the network date) holds.
        bool doubleByte = gbk::IsLeadByte(static_cast<char>(lead)) && i + 1 < length;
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
