// What the portable core asks of the program it runs in. The Windows programs
// provide these in the Win32 layer (win/heap.cpp, win/platform.cpp); the
// native build provides a stand-in (runtime/host_native.cpp). No Windows
// header may be included here.
#pragma once
#include <cstdint>

namespace vesperin {

class Text;
struct TextRef;

// The most an answer from the network may hold (a relay's beacon, a time
// server's header block and body): far more than any genuine one. Every
// transport stops reading past it, so no server fills a program's memory.
inline constexpr int32_t kNetworkAnswerMaxBytes = 1 << 20;

// A new zero-filled block of `size` bytes. Never returns null: when memory
// runs out the process ends (the GUI programs after their "内存不足" box,
// the console program after one line on standard error). A negative
// size takes the same way out: callers pass -1 for a size that does not fit
// an int32 (see runtime/text.cpp), so a wrapped length never reaches the heap.
void* Allocate(int32_t size);

// Gives a block from Allocate back; null is left alone. Nothing else may be
// handed over: a Text or ByteSet holds a block of its own or none.
void Release(const void* block);

// The text with full-width forms (digits, letters, signs, the full-width
// blank) mapped to their single-byte forms by the system's Chinese (PRC)
// locale tables.
Text MapToHalfWidth(TextRef text);

// Milliseconds since the system started; seeds the cipher's salt.
uint32_t TickCount();

// Fills `bytes` with `length` bytes from the system's cryptographic random
// source. False when the system cannot give them: the strong seal then
// refuses to seal rather than seal with weak keys.
bool FillRandomBytes(uint8_t* bytes, int32_t length);

}  // namespace vesperin
