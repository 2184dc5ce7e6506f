// What every dialog of both programs shares: running it, its messages,
// icons and control texts.
#include "win/gui/dialogs.h"

#include "win/gui/main_window_ids.h"
#include "win/gui/message_box.h"
#include "win/utf16.h"

namespace vesperin {
// A missing control or an empty one gives an empty text: Allocate hands out zeroed memory, so the
// buffer of length + 1 wide characters (two bytes each) is already terminated when GetWindowTextW
// is not called.
WideText ControlText(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    const int length = control != nullptr ? GetWindowTextLengthW(control) : 0;
    auto* buffer = static_cast<wchar_t*>(Allocate((length + 1) * 2));
    if (length > 0) GetWindowTextW(control, buffer, length + 1);
    return WideText::Adopt(buffer);
}

// The data pointer arrives once, as the lParam of WM_INITDIALOG, and is kept in DWLP_USER so every
// later WM_COMMAND hands the same pointer to the command handler, with the id taken from the low
// word of wParam.
INT_PTR HandleDialogMessage(const DialogHandlers& handlers, HWND dialog, UINT message, WPARAM wParam,
                            LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            handlers.init(dialog, reinterpret_cast<void*>(lParam));
            return TRUE;
        case WM_COMMAND:
            handlers.command(dialog, reinterpret_cast<void*>(GetWindowLongPtrW(dialog, DWLP_USER)), LOWORD(wParam));
            return TRUE;
        case WM_CLOSE:
            // Ends the dialog with 0, so RunDialog returns 0 for a window closed by its caption
            // button.
            EndDialog(dialog, 0);
            return TRUE;
        case WM_SIZE:
            return TRUE;
        default:
            return FALSE;
    }
}

INT_PTR RunDialog(int templateId, DLGPROC procedure, void* data) {
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), nullptr, procedure,
                           reinterpret_cast<LPARAM>(data));
}

void SetWindowIcons(HWND window) {
    // Loaded icons are shared and live as long as the program.
    const HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
}

void SetControlText(HWND dialog, int id, TextRef text) {
    SetDlgItemTextW(dialog, id, ToWideForDisplay(text).c_str());
}

bool ReadControlText(HWND dialog, int id, Text* text) {
    WideText wide = ControlText(dialog, id);
    int32_t badAt = 0;
    return ToGbk(wide.c_str(), wide.Length(), text, &badAt);
}

void ShowUnkeepableCharacter(HWND dialog, int id, TextRef what) {
    ShowUnkeepableCharacter(ControlText(dialog, id), what);
}

void ShowUnkeepableCharacter(const WideText& wide, TextRef what) {
    Text ignored;
    int32_t at = 0;
    ToGbk(wide.c_str(), wide.Length(), &ignored, &at);
    const wchar_t* s = wide.c_str() + at;
    // Finds the first character ToGbk rejects; a high surrogate followed by a low one is one
    // character, e.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone high
    // surrogate at the end meets the terminator, so reading s[1] stays inside the text.
    const bool pair = s[0] >= 0xD800 && s[0] <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF;
    const unsigned code = pair ? 0x10000u + ((s[0] - 0xD800u) << 10) + (s[1] - 0xDC00u) : s[0];
    const wchar_t character[3] = {s[0], pair ? s[1] : L'\0', L'\0'};
    // The texts are GBK like every other; only the character itself has no
    // GBK form and goes in as it is.
    char tail[160];
    wsprintfA(tail, "”（U+%04X）无法用 GBK 编码保存，请删除或换掉这个字后再试。什么都没有写入，原来的文件没有改动。",
              code);
    // The message reads: the field's name, an opening quote, the character itself, then the tail
    // with its code.
    WideText head = ToWide(JoinTexts(what, "中的字“"));
    WideText message = JoinWide(JoinWide(head.c_str(), character).c_str(), ToWide(tail).c_str());
    ShowWideMessage(message.c_str(), MB_ICONERROR, ToWide("信息").c_str());
}

}  // namespace vesperin
