/* A tiny dialog program with the same shape as the real ones (a modal
 * dialog with a menu, a multi-line edit box, Chinese texts in GBK, message
 * boxes without owner): the end-to-end harness proves itself on it. */
#include <windows.h>
#include "sample.h"

static const char kIntro[] = "第一行\r\n第二行 ABC";

static INT_PTR OnCommand(HWND dialog, WORD id)
{
    switch (id) {
    case IDC_SHOW: {
        char text[512];
        GetDlgItemTextA(dialog, IDC_EDIT, text, sizeof text);
        MessageBoxA(NULL, text, "显示", MB_ICONINFORMATION);
        break;
    }
    case IDM_CLEAR:
        SetDlgItemTextA(dialog, IDC_EDIT, "");
        break;
    case IDM_GREET:
        MessageBoxA(NULL, "你好，世界！", "提示", 0);
        break;
    case IDM_ABOUT:
        MessageBoxA(NULL, "关于：样例程序", NULL, 0);
        break;
    case IDM_ERROR:
        MessageBoxA(NULL, "出错了", "错误", MB_ICONERROR);
        break;
    case IDM_EXIT3:
        ExitProcess(3);
    case IDM_CRASH:
        *(volatile int *)0 = 1; /* the harness must see a crash end, not hang */
        break;
    default: /* IDOK and IDCANCEL too: Enter and Esc never close it */
        break;
    }
    return TRUE;
}

static INT_PTR CALLBACK SampleProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    (void)lparam;
    switch (message) {
    case WM_INITDIALOG:
        SetWindowTextA(dialog, "样例 - 测试");
        SetDlgItemTextA(dialog, IDC_EDIT, kIntro);
        return TRUE;
    case WM_COMMAND:
        return OnCommand(dialog, LOWORD(wparam));
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show)
{
    (void)previous;
    (void)command_line;
    (void)show;
    DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SAMPLE), NULL, SampleProc, 0);
    return 0;
}
