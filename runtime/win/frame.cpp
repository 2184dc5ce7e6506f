#include "runtime/win/frame.h"

#include "runtime/function_name.h"
#include "runtime/platform.h"

namespace vesperin {
namespace {

HANDLE g_heap = nullptr;
const uint8_t* g_imageStart = nullptr;
const uint8_t* g_imageEnd = nullptr;
void (*g_exitCallback)() = nullptr;
void (*g_shutDown)() = nullptr;

constexpr int kMaxLoadedModules = 100;
HMODULE g_loadedModules[kMaxLoadedModules];
int g_loadedCount = 0;
bool g_unloadArmed = false;

HANDLE Heap() {
    if (g_heap == nullptr) g_heap = GetProcessHeap();
    return g_heap;
}

void FindImageBounds() {
    if (g_imageStart != nullptr) return;
    const auto* base = reinterpret_cast<const uint8_t*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    g_imageStart = base;
    g_imageEnd = base + nt->OptionalHeader.SizeOfImage;
}

// One of the frame's own error boxes.
void ShowFrameError(const char* text) {
    MessageBoxA(nullptr, text, "error", MB_ICONERROR);
}

}  // namespace

void* Allocate(int32_t size) {
    void* block = size >= 0 ? HeapAlloc(Heap(), HEAP_ZERO_MEMORY, static_cast<SIZE_T>(size) + (size == 0))
                            : nullptr;
    if (block == nullptr) {
        ShowFrameError("内存不足");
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

void FatalError(int32_t number) {
    char message[260];
    // The diagnostic code is the caller's address: enough to find the place.
    wsprintfA(message, "program internal error number is %d. (0x%Xh)", number,
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(__builtin_return_address(0))));
    ShowFrameError(message);
    ExitProgram(0);
}

void ExitProgram(int32_t code) {
    // Taken out first, so a failure inside the callback cannot run it twice.
    if (void (*callback)() = g_exitCallback) {
        g_exitCallback = nullptr;
        callback();
    }
    if (g_unloadArmed) {
        g_unloadArmed = false;
        for (int i = 0; i < g_loadedCount && g_loadedModules[i] != nullptr; ++i) {
            FreeLibrary(g_loadedModules[i]);
        }
    }
    if (void (*shutDown)() = g_shutDown) {
        g_shutDown = nullptr;
        shutDown();
    }
    ExitProcess(static_cast<UINT>(code));
}

FARPROC ResolveSystemFunction(TextRef module, TextRef name, FARPROC* slot) {
    HMODULE handle = GetModuleHandleA(module.s);
    if (handle == nullptr) {
        handle = LoadLibraryA(module.s);
        if (handle == nullptr) {
            Text message = JoinTexts("同目录下无法找到DLL文件:\"", module, "\".请与作者联系.");
            MessageBoxA(nullptr, message.c_str(), "DLL ERROR", MB_ICONERROR);
            ExitProgram(0);
        }
        if (g_loadedCount < kMaxLoadedModules) {
            g_loadedModules[g_loadedCount++] = handle;
            g_unloadArmed = true;
        }
    }
    const FunctionLookup lookup = ParseFunctionName(name);
    const FARPROC address =
        lookup.byOrdinal ? GetProcAddress(handle, MAKEINTRESOURCEA(static_cast<WORD>(lookup.ordinal)))
                         : GetProcAddress(handle, lookup.name.c_str());
    if (address == nullptr) {
        Text message = JoinTexts(JoinTexts("无法定位DLL文件:\"", module, "\"当中的\""), name, "\"函数.");
        MessageBoxA(nullptr, message.c_str(), "DLL ERROR", MB_ICONERROR);
        ExitProgram(0);
    }
    *slot = address;
    return address;
}

namespace {

using SetWindowTextFn = BOOL(WINAPI*)(HWND, LPCSTR);
BOOL WINAPI ResolveSetWindowText(HWND window, LPCSTR text);
FARPROC g_setWindowTextSlot = reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&ResolveSetWindowText));

// The slot's first occupant: resolves the function, then calls it with the
// caller's arguments; later calls go straight to the resolved function.
BOOL WINAPI ResolveSetWindowText(HWND window, LPCSTR text) {
    FARPROC f = ResolveSystemFunction("user32", "SetWindowTextA", &g_setWindowTextSlot);
    return reinterpret_cast<SetWindowTextFn>(reinterpret_cast<void*>(f))(window, text);
}

}  // namespace

BOOL CallSetWindowText(HWND window, const char* text) {
    return reinterpret_cast<SetWindowTextFn>(reinterpret_cast<void*>(g_setWindowTextSlot))(window, text);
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
    g_exitCallback = kProgram.exitCallback;
    g_shutDown = kProgram.shutDown;
    const int code = kProgram.start();
    ExitProgram(code);
}
