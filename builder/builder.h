// The builder's process-wide values and its two windows.
#pragma once
#include <windows.h>

#include <cstdint>

#include "runtime/text.h"

namespace vesperin {

extern HINSTANCE g_instance;
extern HICON g_appIcon;
// The edit box's text when "D.生成加密文件" was last chosen.
extern Text g_capturedMessage;

// The viewer executable, embedded at build time.
extern const uint8_t kViewerImage[];
extern const int32_t kViewerImageSize;

INT_PTR CALLBACK SealingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace vesperin
