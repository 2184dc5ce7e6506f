/* A program that breaks the executable check's import rules once each
 * (scripts/check_executables.py, tests/e2e/test_executables.py): its header
 * states Windows XP like the shipped programs, yet it imports
 * CompareStringOrdinal, which came with Windows Vista, and Beep, which the
 * table of Windows functions does not hold. It is never run. */
#define _WIN32_WINNT 0x0600
#include <windows.h>

void WINAPI FixtureEntry(void) {
    Beep(440, 10);
    ExitProcess((UINT)CompareStringOrdinal(L"a", 1, L"A", 1, TRUE));
}
