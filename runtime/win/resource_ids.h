// Resource and control ids shared by both programs' code, their .rc files
// and the end-to-end tests.
#pragma once

#define IDI_APP 129

#define IDD_MAIN 1000
#define IDC_MAIN_EDIT 1004

#define IDD_SECOND 1100          /* the builder's sealing dialog, the viewer's password prompt */
#define IDC_SECOND_1101 1101
#define IDC_SECOND_LABEL 1102
#define IDC_PASSWORD 1103
#define IDC_CONFIRM 1104
#define IDC_DATE_PICKER 1105
#define IDC_PASSWORD_HINT 1106

#define IDR_MENU 10000
#define IDM_SEAL 10001
#define IDM_NEW 10002
#define IDM_SAVE 10003
#define IDM_OPEN 10004
#define IDM_ABOUT 10006
