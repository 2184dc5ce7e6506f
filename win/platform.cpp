// What the portable core asks of the platform besides the heap
// (runtime/platform.h): the half-width mapping and the tick count.
#include <windows.h>

#include "runtime/platform.h"
#include "win/utf16.h"

namespace vesperin {

Text MapToHalfWidth(TextRef text) {
    // Through UTF-16, so the mapping reads the text as GBK on every system.
    WideText wide = ToWide(text);
    const int length = wide.Length();
    if (length == 0) return Text();
    auto* mapped = static_cast<wchar_t*>(Allocate((length + 1) * 2));
    LCMapStringW(0x0804, LCMAP_HALFWIDTH, wide.c_str(), length, mapped, length);
    WideText half = WideText::Adopt(mapped);
    Text gbk;
    int32_t badAt = 0;
    if (!ToGbk(half.c_str(), half.Length(), &gbk, &badAt)) return CopyText(text);
    return gbk;
}

uint32_t TickCount() {
    return GetTickCount();
}

}  // namespace vesperin
