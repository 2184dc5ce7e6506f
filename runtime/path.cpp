#include "runtime/path.h"

namespace vesperin {

int32_t LastPathSeparator(TextRef path) {
    int32_t last = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(path.s);
    for (int32_t i = 0; p[i] != 0; ++i) {
        if (p[i] >= 0x81 && p[i] <= 0xFE && p[i + 1] != 0) {
            ++i;  // a lead byte: its trail byte is never a separator
        } else if (p[i] == '\\') {
            last = i + 1;
        }
    }
    return last;
}

Text PathDirectory(TextRef path) {
    const int32_t cut = LastPathSeparator(path);
    return cut == 0 ? CopyText(path) : TextLeft(path, cut - 1);
}

Text PathFileName(TextRef path) {
    const int32_t cut = LastPathSeparator(path);
    return cut == 0 ? CopyText(path) : TextMid(path, cut + 1, TextLength(path) - cut);
}

}  // namespace vesperin
