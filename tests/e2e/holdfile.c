/* Test helper: holds a file open, as another program holding the user's
 * data.txt or sealed file would, so the tests can see what a write does
 * then.
 *
 *   holdfile PATH SECONDS [SHARE]
 *
 * Opens PATH (it must exist) for reading with the given sharing: SHARE is
 * any of the letters r, w, d (FILE_SHARE_READ, _WRITE, _DELETE); without
 * it, or with "-", nothing is shared. Prints "held" once the handle is open
 * (or "error N" with GetLastError and exits 1), then keeps the handle until
 * SECONDS have passed, until its standard input ends, or until it is
 * killed, whichever comes first; the time limit keeps a forgotten helper
 * from lingering. The arguments are read as UTF-16 (wmain), so a path GBK
 * or the ANSI code page cannot spell is held all the same.
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

static DWORD WINAPI WatchInput(void *unused) {
    char buffer[64];
    (void)unused;
    /* Returns when the test closes the pipe (or the test process is gone). */
    while (fgets(buffer, sizeof buffer, stdin) != NULL) {
    }
    ExitProcess(0);
    return 0;
}

int wmain(int argc, wchar_t **argv) {
    DWORD share = 0;
    const wchar_t *p;
    HANDLE file;
    int seconds;

    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: holdfile PATH SECONDS [SHARE]\n");
        return 2;
    }
    seconds = _wtoi(argv[2]);
    if (argc == 4) {
        for (p = argv[3]; *p != L'\0'; ++p) {
            if (*p == L'r') share |= FILE_SHARE_READ;
            if (*p == L'w') share |= FILE_SHARE_WRITE;
            if (*p == L'd') share |= FILE_SHARE_DELETE;
        }
    }
    file = CreateFileW(argv[1], GENERIC_READ, share, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        printf("error %lu\n", (unsigned long)GetLastError());
        fflush(stdout);
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    CreateThread(NULL, 0, WatchInput, NULL, 0, NULL);
    Sleep(seconds > 0 ? (DWORD)seconds * 1000 : 0);
    CloseHandle(file);
    return 0;
}
