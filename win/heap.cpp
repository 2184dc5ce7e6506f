// Allocate and Release on the process heap. A block belongs to whoever
// received it and goes back through Release only; nothing else is ever
// handed to Release, so no pointer is second-guessed here.
#include "win/heap.h"

#include <windows.h>

#include "runtime/platform.h"

namespace vesperin {

void* Allocate(int32_t size) {
    // A negative size stands for one that did not fit an int32.
    void* block = size >= 0 ? HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, static_cast<SIZE_T>(size) + (size == 0))
                            : nullptr;
    if (block == nullptr) OnOutOfMemory();
    return block;
}

void Release(const void* block) {
    if (block != nullptr) HeapFree(GetProcessHeap(), 0, const_cast<void*>(block));
}

}  // namespace vesperin
