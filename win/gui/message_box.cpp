// The one message box of the builder and the viewer.
#include "win/gui/message_box.h"

#include <windows.h>

#include "win/utf16.h"

namespace vesperin {

int32_t ShowWideMessage(const wchar_t* text, int32_t flags, const wchar_t* title) {
    return MessageBoxW(nullptr, text, title, static_cast<UINT>(flags)) - 1;
}

int32_t ShowMessage(TextRef text, int32_t flags, TextRef title) {
    return ShowWideMessage(ToWide(text).c_str(), flags, ToWide(title).c_str());
}

int32_t ShowMessage(const wchar_t* text, int32_t flags, TextRef title) {
    return ShowWideMessage(text, flags, ToWide(title).c_str());
}

}  // namespace vesperin
