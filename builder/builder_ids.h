/* The builder's own resource ids: the sealing dialog, the strong seal's notice
   and the question before a recovery key the user did not make. */
#pragma once
#include "win/gui/main_window_ids.h"

#define IDD_SEALING 1100
#define IDC_SEALING_PASSWORD_LABEL 1101
#define IDC_SEALING_DATE_LABEL 1102
#define IDC_SEALING_PASSWORD 1103
#define IDC_SEALING_CONFIRM 1104
#define IDC_SEALING_DATE 1105
#define IDC_SEALING_PASSWORD_HINT 1106
#define IDC_SEALING_KIND_LABEL 1107
#define IDC_SEALING_CLASSIC 1108
#define IDC_SEALING_STRONG 1109
#define IDC_SEALING_RECOVERY 1110

#define IDD_STRONG_NOTICE 1120
#define IDC_STRONG_NOTICE_TEXT 1121
#define IDC_STRONG_NOTICE_GO_ON 1122
#define IDC_STRONG_NOTICE_BACK 1123

#define IDD_KEY_QUESTION 1130
#define IDC_KEY_QUESTION_TEXT 1131
#define IDC_KEY_QUESTION_RECIPIENT 1132
#define IDC_KEY_QUESTION_MORE 1133
#define IDC_KEY_QUESTION_USE 1134
#define IDC_KEY_QUESTION_BACK 1135
