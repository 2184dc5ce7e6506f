/* Prints Windows' code page 936 table as the system converts, one line per
   basic-plane character it holds without a best fit: "XXXX BYTES" in hex.
   test_cli.py compares it with the native converter's. */
#include <stdio.h>
#include <windows.h>

int main(void) {
    for (unsigned c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        WCHAR w = (WCHAR)c;
        char bytes[8];
        BOOL usedDefault = FALSE;
        int n = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, &w, 1, bytes, sizeof bytes, NULL, &usedDefault);
        if (n <= 0 || usedDefault) continue;
        printf("%04X ", c);
        for (int i = 0; i < n; ++i) printf("%02X", (unsigned char)bytes[i]);
        printf("\n");
    }
    return 0;
}
