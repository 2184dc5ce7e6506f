// The native stand-in for the program frame: what the unit tests, fuzzers and
// benchmarks link in place of the Win32 layer. Blocks come from calloc and
// are counted so tests can see what was freed; the clock and tick count can
// be pinned.
#include "runtime/host_native.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/halfwidth_cp936.h"
#include "runtime/platform.h"
#include "runtime/text.h"

// The C library's size of a block from calloc (glibc's, and AddressSanitizer's
// own under the tests), named here since the core includes only standard headers.
extern "C" size_t malloc_usable_size(void* block);

namespace vesperin {

namespace {

std::atomic<int64_t> liveBlocks{0};
std::atomic<int64_t> allocatedBytes{0};

std::string watchedNeedle;
std::atomic<int64_t> releasedWithNeedle{0};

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
    allocatedBytes += size;
    return p;
}

// Anything but null or a block from Allocate is a fault that AddressSanitizer
// reports, as it should.
void Release(const void* block) {
    if (block == nullptr) return;
    if (!watchedNeedle.empty()) {
        const size_t size = malloc_usable_size(const_cast<void*>(block));
        if (memmem(block, size, watchedNeedle.data(), watchedNeedle.size()) != nullptr) ++releasedWithNeedle;
    }
    --liveBlocks;
    std::free(const_cast<void*>(block));
}

Text MapToHalfWidth(TextRef text) { return MapToHalfWidthCp936(text); }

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

int64_t AllocatedBytes() { return allocatedBytes.load(); }

void WatchReleasedBlocksFor(const void* needle, int32_t length) {
    watchedNeedle.assign(static_cast<const char*>(needle), length > 0 ? static_cast<size_t>(length) : 0);
    releasedWithNeedle = 0;
}

int64_t ReleasedBlocksHoldingTheNeedle() { return releasedWithNeedle.load(); }

void SetTickCount(uint32_t ticks) {
    tickOverride = ticks;
    tickOverridden = true;
}

void ClearTickCount() { tickOverridden = false; }

}  // namespace native

}  // namespace vesperin
