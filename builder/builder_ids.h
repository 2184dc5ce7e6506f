/* The builder's own resource ids: the sealing dialog and its controls. */
#pragma once
#include "win/gui/main_window_ids.h"

#define IDD_SEALING 1100
#define IDC_SEALING_PASSWORD_LABEL 1101
#define IDC_SEALING_DATE_LABEL 1102
#define IDC_SEALING_PASSWORD 1103
#define IDC_SEALING_CONFIRM 1104
#define IDC_SEALING_DATE 1105
#define IDC_SEALING_PASSWORD_HINT 1106
