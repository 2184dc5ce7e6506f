// The one message box of the builder and the viewer: no owner window, the
// texts GBK (converted with code page 936) or, where nothing may be
// allocated or a character has no GBK form, UTF-16 as they are.
#pragma once
#include <cstdint>

#include "runtime/text.h"

namespace vesperin {

// Shows the box and returns the pressed button's identifier minus 1.
int32_t ShowMessage(TextRef text, int32_t flags, TextRef title = "信息");
// A text already in UTF-16: one that names a folder, whose name may hold
// characters GBK cannot spell.
int32_t ShowMessage(const wchar_t* text, int32_t flags, TextRef title = "信息");
int32_t ShowWideMessage(const wchar_t* text, int32_t flags, const wchar_t* title);

}  // namespace vesperin
