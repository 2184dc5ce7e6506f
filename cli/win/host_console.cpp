// What the portable core asks of its program (runtime/platform.h), for the
// console program: the GUI frame's out-of-memory box becomes a line on
// standard error, the rest is the same system calls the Win32 layer makes.
#include <windows.h>

#include <cstdio>

#include "runtime/platform.h"
#include "runtime/text.h"

namespace vesperin {
namespace {

const uint8_t* gImageStart = nullptr;
const uint8_t* gImageEnd = nullptr;

void FindImageBounds() {
    if (gImageStart != nullptr) return;
    const auto* base = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    gImageStart = base;
    gImageEnd = base + nt->OptionalHeader.SizeOfImage;
}

[[noreturn]] void Die(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
    ExitProcess(70);
}

}  // namespace

void* Allocate(int32_t size) {
    void* block = size >= 0 ? HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, static_cast<SIZE_T>(size) + (size == 0))
                            : nullptr;
    if (block == nullptr) Die("vesperin: out of memory\n");
    return block;
}

void Release(const void* block) {
    const auto* p = static_cast<const uint8_t*>(block);
    if (reinterpret_cast<uintptr_t>(p) < 0x10000) return;
    // Constants in the program image are not ours to free.
    FindImageBounds();
    if (p >= gImageStart && p <= gImageEnd) return;
    HeapFree(GetProcessHeap(), 0, const_cast<uint8_t*>(p));
}

// Through UTF-16 with code page 936 named, as the Win32 layer does: the
// ANSI calls would read the GBK text in whatever code page the system has.
Text MapToHalfWidth(TextRef text) {
    const int length = static_cast<int>(TextLength(text));
    if (length == 0) return Text();
    const int wideLength = MultiByteToWideChar(936, 0, text.s, length, nullptr, 0);
    if (wideLength <= 0) return CopyText(text);
    auto* wide = static_cast<wchar_t*>(Allocate((wideLength + 1) * 2));
    auto* mapped = static_cast<wchar_t*>(Allocate((wideLength + 1) * 2));
    MultiByteToWideChar(936, 0, text.s, length, wide, wideLength);
    LCMapStringW(0x0804, LCMAP_HALFWIDTH, wide, wideLength, mapped, wideLength);
    Release(wide);
    BOOL lossy = FALSE;
    const int needed = WideCharToMultiByte(936, 0, mapped, wideLength, nullptr, 0, nullptr, &lossy);
    Text result;
    if (needed > 0 && !lossy) {
        char* buffer = static_cast<char*>(Allocate(needed + 1));
        WideCharToMultiByte(936, 0, mapped, wideLength, buffer, needed, nullptr, nullptr);
        result = Text::Adopt(buffer);
    } else {
        result = CopyText(text);
    }
    Release(mapped);
    return result;
}

uint32_t TickCount() { return GetTickCount(); }

}  // namespace vesperin
