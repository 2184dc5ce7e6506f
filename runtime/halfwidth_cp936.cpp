#include "runtime/halfwidth_cp936.h"

#include <climits>
#include <cstdint>

#include "runtime/gbk.h"

namespace vesperin {

// The system's mapping as it reads code page 936: the full-width blank A1A1
// becomes 0x20 and the full-width forms A3A1..A3FD
// become 0x21..0x7D, except A3A4, which is the full-width yen: the code page
// keeps the full-width dollar at A1E7 and the full-width tilde at A1AB, and
// those two map to "$" and "~". The yen (A3A4) and the macron (A3FE) have no
// single-byte form in the code page and stay, as does everything else.
Text MapToHalfWidthCp936(TextRef text) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text.s);
    int64_t length = TextLength(text);
    if (length == 0) return Text();
    char* block = static_cast<char*>(Allocate(length + 1 > INT32_MAX ? -1 : static_cast<int32_t>(length + 1)));
    char* out = block;
    for (int64_t i = 0; i < length;) {
        uint8_t lead = s[i];
        // The scans' lead-byte rule: it differs from the code page only for
        // 0x80 and 0xFF before a full-width form, which no text the core
        // maps (numbers in stamps and in the network date) holds.
        bool doubleByte = gbk::IsLeadByte(static_cast<char>(lead)) && i + 1 < length;
        if (!doubleByte) {
            *out++ = static_cast<char>(lead);
            ++i;
            continue;
        }
        uint8_t trail = s[i + 1];
        if (lead == 0xA1 && (trail == 0xA1 || trail == 0xAB || trail == 0xE7)) {
            *out++ = trail == 0xA1 ? ' ' : (trail == 0xAB ? '~' : '$');
        } else if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFD && trail != 0xA4) {
            *out++ = static_cast<char>(trail - 0x80);
        } else {
            *out++ = static_cast<char>(lead);
            *out++ = static_cast<char>(trail);
        }
        i += 2;
    }
    return Text::Adopt(block);  // the block may be longer than the text; it is zero-filled
}

}  // namespace vesperin
