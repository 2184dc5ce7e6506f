/* Resource and command ids of the harness's sample program. */
#ifndef E2E_SAMPLE_H
#define E2E_SAMPLE_H

#define IDD_SAMPLE 1000
#define IDM_SAMPLE 10000
#define IDC_EDIT 1004
#define IDC_SHOW 1005
#define IDC_LABEL 1006
#define IDC_CLEAR 1007

#define IDM_CLEAR 10002
#define IDM_GREET 10003
#define IDM_EXIT3 10004
#define IDM_CRASH 10005
#define IDM_ABOUT 10006
#define IDM_ERROR 10007
#define IDM_FETCH 10008
#define IDM_BUSY 10009
#define IDM_ZONE 10010

#endif
