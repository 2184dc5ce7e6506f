// Where texts cross into Windows: the programs keep GBK (code page 936), the
// command line speaks UTF-8, Windows takes UTF-16. Every GBK crossing
// converts with code page 936 explicitly, never with the system's ANSI code
// page, so the programs read and write the same bytes on every display
// language.
#pragma once
#include <windows.h>

#include <cstdint>

#include "runtime/text.h"

namespace vesperin {

inline constexpr UINT kGbkCodePage = 936;

// A zero-terminated UTF-16 string in a block from Allocate; "" when empty.
class WideText {
public:
    WideText() = default;
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;
    WideText(WideText&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    WideText& operator=(WideText&& other) noexcept;
    ~WideText() { Release(p_); }

    // Takes over a zero-filled block of at least length + 1 characters.
    static WideText Adopt(wchar_t* block) { WideText w; w.p_ = block; return w; }
    static WideText Copy(const wchar_t* s, int32_t length);

    const wchar_t* c_str() const { return p_ ? p_ : L""; }
    wchar_t* Data() { return p_; }
    int32_t Length() const { return p_ ? lstrlenW(p_) : 0; }

private:
    wchar_t* p_ = nullptr;
};

WideText ToWide(TextRef gbk);
// The UTF-16 form of a text a control shows. Deciphered text can end in the
// first byte of a double-byte character; that byte shows as "?". Code page
// 936 itself decides what is one (0x80 alone is the euro sign there, though
// the stored-text scans step over it as a lead byte).
WideText ToWideForDisplay(TextRef gbk);
WideText JoinWide(const wchar_t* a, const wchar_t* b);

// The GBK form of `length` UTF-16 characters. When a character has no GBK
// form, `gbk` stays empty, `badAt` is its index and the result false; an
// unpaired surrogate counts as such a character.
bool ToGbk(const wchar_t* wide, int32_t length, Text* gbk, int32_t* badAt);

// UTF-8 and UTF-16, for the console program's arguments, paths and output.
// Bytes that are no UTF-8, and unpaired surrogates, become U+FFFD.
WideText WideFromUtf8(const char* utf8, int32_t length);
ByteSet Utf8FromWide(const wchar_t* wide, int32_t length);

}  // namespace vesperin
