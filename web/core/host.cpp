// What the core asks of the program it runs in, for the page's WebAssembly
// build. Blocks come from the C library's heap in the module's memory; the
// random bytes and the tick count come from the page (see web/src/core.js).
#include <cstdint>
#include <cstdlib>

#include "runtime/halfwidth_cp936.h"
#include "runtime/platform.h"
#include "runtime/text.h"

// Imported from the page: crypto.getRandomValues into the module's memory
// (false when the browser has no cryptographic source), and the page's
// monotonic milliseconds.
extern "C" {
__attribute__((import_module("env"), import_name("fill_random"))) int32_t PageFillRandom(uint8_t* bytes,
                                                                                       int32_t length);
__attribute__((import_module("env"), import_name("tick_count"))) uint32_t PageTickCount();
}

namespace vesperin {

// Out of memory ends the module's run: the page catches the trap, names it
// and starts the module afresh.
void* Allocate(int32_t size) {
    if (size < 0) __builtin_trap();
    void* p = std::calloc(size > 0 ? static_cast<size_t>(size) : 1, 1);
    if (p == nullptr) __builtin_trap();
    return p;
}

// Null is left alone; nothing but a block from Allocate is ever handed over.
void Release(const void* block) { std::free(const_cast<void*>(block)); }

Text MapToHalfWidth(TextRef text) { return MapToHalfWidthCp936(text); }

uint32_t TickCount() { return PageTickCount(); }

bool FillRandomBytes(uint8_t* bytes, int32_t length) {
    if (length <= 0) return length == 0;
    return PageFillRandom(bytes, length) == 1;
}

}  // namespace vesperin
