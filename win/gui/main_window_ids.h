/* Ids both programs' main windows share: the icon, the main window with its
 * edit box, and the menu with the notes commands. Included by the code, the
 * .rc files and read by the end-to-end tests (tests/e2e/ids.py). */
#pragma once

#define IDI_APP 129

#define IDD_MAIN 1000
#define IDC_MAIN_EDIT 1004

#define IDR_MENU 10000
#define IDM_SEAL 10001
#define IDM_NEW 10002
#define IDM_SAVE 10003
#define IDM_OPEN 10004
#define IDM_ABOUT 10006
