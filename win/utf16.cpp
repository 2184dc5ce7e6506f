// The crossings between the programs' texts and Windows' UTF-16.
#include "win/utf16.h"

namespace vesperin {

WideText& WideText::operator=(WideText&& other) noexcept {
    if (this != &other) {
        Release(p_);
        p_ = other.p_;
        other.p_ = nullptr;
    }
    return *this;
}

WideText WideText::Copy(const wchar_t* s, int32_t length) {
    auto* block = static_cast<wchar_t*>(Allocate((length + 1) * 2));
    CopyMemory(block, s, static_cast<SIZE_T>(length) * 2);
    return Adopt(block);
}

WideText ToWide(TextRef gbk) {
    const int length = TextLength(gbk);
    // A GBK text never has more UTF-16 characters than bytes.
    auto* block = static_cast<wchar_t*>(Allocate((length + 1) * 2));
    MultiByteToWideChar(kGbkCodePage, 0, gbk.s, length, block, length);
    return WideText::Adopt(block);
}

namespace {

// True when `length` bytes convert as whole characters of the code page.
bool ConvertsWhole(const char* gbk, int length) {
    return length == 0 || MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, gbk, length, nullptr, 0) > 0;
}

}  // namespace

WideText ToWideForDisplay(TextRef gbk) {
    const int length = TextLength(gbk);
    // Whole texts, and texts with bytes that are no character elsewhere
    // (those the conversion shows as it does), convert as they are.
    if (length == 0 || ConvertsWhole(gbk.s, length) || !ConvertsWhole(gbk.s, length - 1) ||
        ConvertsWhole(gbk.s + length - 1, 1)) {
        return ToWide(gbk);
    }
    WideText head = ToWide(TextLeft(gbk, length - 1));
    return JoinWide(head.c_str(), L"?");
}

WideText JoinWide(const wchar_t* a, const wchar_t* b) {
    const int32_t n = lstrlenW(a), m = lstrlenW(b);
    auto* block = static_cast<wchar_t*>(Allocate((n + m + 1) * 2));
    CopyMemory(block, a, static_cast<SIZE_T>(n) * 2);
    CopyMemory(block + n, b, static_cast<SIZE_T>(m) * 2);
    return WideText::Adopt(block);
}

bool ToGbk(const wchar_t* wide, int32_t length, Text* gbk, int32_t* badAt) {
    *gbk = Text();
    // One character at a time would be slow for long letters: convert the
    // whole text, and only when something has no GBK form find which one.
    BOOL lossy = FALSE;
    const int bytes = length > 0 ? WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0,
                                                       nullptr, &lossy)
                                 : 0;
    if (!lossy) {
        auto* block = static_cast<char*>(Allocate(bytes + 1));
        WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide, length, block, bytes, nullptr, nullptr);
        *gbk = Text::Adopt(block);
        return true;
    }
    for (int32_t i = 0; i < length; ++i) {
        const bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < length &&
                          wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF;
        char probe[8];
        BOOL bad = FALSE;
        WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide + i, pair ? 2 : 1, probe, sizeof probe, nullptr,
                            &bad);
        if (bad) {
            *badAt = i;
            return false;
        }
        i += pair;
    }
    *badAt = 0;
    return false;
}

WideText WideFromUtf8(const char* utf8, int32_t length) {
    const int n = length > 0 ? MultiByteToWideChar(CP_UTF8, 0, utf8, length, nullptr, 0) : 0;
    auto* block = static_cast<wchar_t*>(Allocate((n + 1) * 2));
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8, length, block, n);
    return WideText::Adopt(block);
}

ByteSet Utf8FromWide(const wchar_t* wide, int32_t length) {
    const int n = length > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr) : 0;
    ByteSet utf8 = ByteSet::Make(n);
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide, length, reinterpret_cast<char*>(utf8.MutableData()), n, nullptr, nullptr);
    return utf8;
}

}  // namespace vesperin
