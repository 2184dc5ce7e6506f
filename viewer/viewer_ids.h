/* The viewer's own resource ids: the password prompt, whose template also
 * serves the window shown while the network time is fetched. */
#pragma once
#include "win/main_window_ids.h"

#define IDD_PROMPT 1100
#define IDC_PROMPT_FRAME 1101
#define IDC_PROMPT_LABEL 1102
#define IDC_PROMPT_PASSWORD 1103
#define IDC_PROMPT_CONFIRM 1104
