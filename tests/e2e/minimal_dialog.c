/* The yardstick for the viewer's start-up: the least a Windows program with
 * a dialog does. It shows one dialog from a template in memory, captioned
 * "minimal", and ends when it is closed. */
#include <windows.h>

static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    (void)lParam;
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_CLOSE) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command, int show) {
    (void)previous;
    (void)command;
    (void)show;
    /* DLGTEMPLATE, then menu, class and caption as UTF-16, no controls. */
    static const struct {
        DLGTEMPLATE head;
        WORD menu, cls;
        WCHAR caption[8];
    } tmpl = {{WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_CENTER, 0, 0, 0, 0, 200, 80}, 0, 0,
              L"minimal"};
    return (int)DialogBoxIndirectParamW(instance, &tmpl.head, NULL, Procedure, 0);
}
