// Code page 936 on Windows: the system's own table, without best fits.
#include <windows.h>

#include "cli/codepage.h"

namespace vesperin::cli {

bool EncodeCp936(char32_t codePoint, std::string* out) {
    if (codePoint >= 0x10000) return false;  // code page 936 holds only the basic plane
    const WCHAR wide = static_cast<WCHAR>(codePoint);
    char bytes[8];
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, sizeof bytes, nullptr, &usedDefault);
    if (n < 1 || n > 2 || usedDefault) return false;
    out->append(bytes, static_cast<size_t>(n));
    return true;
}

bool IsCp936LeadByte(uint8_t byte) {
    return IsDBCSLeadByteEx(936, byte) != 0;
}

bool DecodeCp936(std::string_view character, char32_t* codePoint) {
    if (character.empty() || character.size() > 2) return false;
    WCHAR wide[4];
    const int n = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, character.data(), static_cast<int>(character.size()),
                                      wide, 4);
    if (n != 1) return false;
    *codePoint = wide[0];
    return true;
}

}  // namespace vesperin::cli
