/* The strong viewer's own window besides those both viewers share: the
 * letter with its files (the words in the main window's edit box, the list
 * of files, their total and the button that saves them). Included by the
 * code, the .rc file and read by the end-to-end tests (tests/e2e/ids.py). */
#pragma once
#include "win/gui/viewer_ids.h"

#define IDD_LETTER_FILES 1200
#define IDC_FILES_TOTAL 1201
#define IDC_FILES_SAVE 1202
#define IDC_FILES_LIST 1203
