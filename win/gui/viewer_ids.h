/* Ids both viewers share besides the main window's: the password prompt,
 * whose template also serves the window shown while the network is
 * awaited. Included by the code, the .rc files and read by the end-to-end
 * tests (tests/e2e/ids.py). */
#pragma once
#include "win/gui/main_window_ids.h"

#define IDD_PROMPT 1100
#define IDC_PROMPT_FRAME 1101
#define IDC_PROMPT_LABEL 1102
#define IDC_PROMPT_PASSWORD 1103
#define IDC_PROMPT_CONFIRM 1104

/* The wait window is the prompt's template worded for the wait: one template
 * less in every sealed file. Its own names for the same ids. */
#define IDD_WAIT IDD_PROMPT
#define IDC_WAIT_LABEL IDC_PROMPT_LABEL
#define IDC_WAIT_UNUSED_EDIT IDC_PROMPT_PASSWORD
#define IDC_WAIT_STOP IDC_PROMPT_CONFIRM
