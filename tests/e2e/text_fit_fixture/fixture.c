/* A dialog whose texts the text-fit check must find clipped, for the check's
 * own test (tests/e2e/test_text_fits.py): one control too narrow for its
 * template text, one too low for its lines, one too narrow for a single
 * line, and one whose text only the program puts in, too wide. It ends when
 * its window is closed. */
#include <windows.h>

static INT_PTR CALLBACK FixtureProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    (void)lParam;
    switch (message) {
        case WM_INITDIALOG:
            SetDlgItemTextW(dialog, 103, L"\x8FD9\x6BB5\x6587\x5B57\x5728\x8FD0\x884C\x65F6\x624D\x653E\x8FDB\x6765");
            return TRUE;
        case WM_CLOSE:
            EndDialog(dialog, 0);
            return TRUE;
        default:
            return FALSE;
    }
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command, int show) {
    (void)previous;
    (void)command;
    (void)show;
    return (int)DialogBoxParamW(instance, MAKEINTRESOURCEW(1), NULL, FixtureProc, 0);
}
