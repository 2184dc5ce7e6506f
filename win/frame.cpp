#include "win/frame.h"

#include "runtime/platform.h"
#include "win/wide.h"

namespace vesperin {
namespace {

HANDLE g_heap = nullptr;
const uint8_t* g_imageStart = nullptr;
const uint8_t* g_imageEnd = nullptr;

HANDLE Heap() {
    if (g_heap == nullptr) g_heap = GetProcessHeap();
    return g_heap;
}

void FindImageBounds() {
    if (g_imageStart != nullptr) return;
    const auto* base = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    g_imageStart = base;
    g_imageEnd = base + nt->OptionalHeader.SizeOfImage;
}

}  // namespace

void* Allocate(int32_t size) {
    void* block = size >= 0 ? HeapAlloc(Heap(), HEAP_ZERO_MEMORY, static_cast<SIZE_T>(size) + (size == 0))
                            : nullptr;
    if (block == nullptr) {
        // No conversion here: converting would need memory. The frame's own
        // box, wide so it reads the same on every display language.
        MessageBoxW(nullptr, L"内存不足", L"error", MB_ICONERROR);
        ExitProgram(0);
    }
    return block;
}

void Release(const void* block) {
    const auto* p = static_cast<const uint8_t*>(block);
    if (reinterpret_cast<uintptr_t>(p) < 0x10000) return;
    // Constants in the program image may sit in the same variables as heap
    // blocks; they are not ours to free.
    FindImageBounds();
    if (p >= g_imageStart && p <= g_imageEnd) return;
    HeapFree(Heap(), 0, const_cast<uint8_t*>(p));
}

void ExitProgram(int32_t code) {
    // Each hook is taken out before it runs, so a failure inside it cannot
    // run it twice.
    if (void (*callback)() = kProgram.exitCallback) {
        static bool ran = false;
        if (!ran) {
            ran = true;
            callback();
        }
    }
    if (void (*shutDown)() = kProgram.shutDown) {
        static bool down = false;
        if (!down) {
            down = true;
            shutDown();
        }
    }
    ExitProcess(static_cast<UINT>(code));
}

}  // namespace vesperin

// The process entry point. The programs take no command line and need
// nothing of the C runtime's start-up, so the frame starts them itself.
extern "C" void WINAPI VesperinEntry() {
    using namespace vesperin;
    g_heap = GetProcessHeap();
    if (kProgram.startUp != nullptr) kProgram.startUp();
    // The date-time arithmetic expects the floating-point units' initial
    // state: round to nearest, every exception masked (x87 and SSE alike).
    const unsigned int sseDefault = 0x1F80;
    __asm__ __volatile__("fninit\n\tldmxcsr %0" : : "m"(sseDefault));
    ExitProgram(kProgram.start());
}
