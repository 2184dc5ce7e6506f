/* A tiny dialog program with the same shape as the real ones (a modal
 * dialog with a menu, a multi-line edit box, Chinese texts held in GBK and
 * shown through the wide functions, message boxes without owner): the
 * end-to-end harness proves itself on it, under any ANSI code page. */
#define COBJMACROS
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include "sample.h"

#define GBK_CODE_PAGE 936
#define BUSY_MS 2000

static const char kIntro[] = "第一行\r\n第二行 ABC";

/* The UTF-16 form of a GBK text, converted by number, not by the locale's
 * code page. Caller frees with HeapFree. */
static wchar_t *Wide(const char *gbk)
{
    int n = MultiByteToWideChar(GBK_CODE_PAGE, 0, gbk, -1, NULL, 0);
    wchar_t *wide = (wchar_t *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (SIZE_T)(n > 0 ? n : 1) * sizeof(wchar_t));
    if (wide && n > 0) MultiByteToWideChar(GBK_CODE_PAGE, 0, gbk, -1, wide, n);
    return wide;
}

static void SetText(HWND dialog, int id, const char *gbk)
{
    wchar_t *wide = Wide(gbk);
    if (id) SetDlgItemTextW(dialog, id, wide ? wide : L"");
    else SetWindowTextW(dialog, wide ? wide : L"");
    HeapFree(GetProcessHeap(), 0, wide);
}

/* A message box whose text is already UTF-16 and whose title is GBK. */
static void Box(const wchar_t *text, const char *title, UINT flags)
{
    wchar_t *caption = title ? Wide(title) : NULL;
    MessageBoxW(NULL, text, caption, flags);
    HeapFree(GetProcessHeap(), 0, caption);
}

static void GbkBox(const char *text, const char *title, UINT flags)
{
    wchar_t *wide = Wide(text);
    Box(wide ? wide : L"", title, flags);
    HeapFree(GetProcessHeap(), 0, wide);
}

/* Late-bound call of one method of an automation object; args in reverse order. */
static HRESULT CallMethod(IDispatch *object, const wchar_t *name, VARIANT *args, UINT count, VARIANT *result)
{
    DISPID id;
    LPOLESTR names[1] = {(LPOLESTR)name};
    HRESULT hr = IDispatch_GetIDsOfNames(object, &IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    DISPPARAMS params = {args, NULL, count, 0};
    return IDispatch_Invoke(object, id, &IID_NULL, 0, DISPATCH_METHOD, &params, result, NULL, NULL);
}

static VARIANT Str(const wchar_t *text)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(text);
    return v;
}

/* One request the way the viewer makes it, through the system's HTTP
 * component (and so through http_proxy): the response's header block goes
 * to headers.bin in the current directory, byte for byte, and into a
 * message box titled "联网". */
static void Fetch(void)
{
    CLSID clsid;
    IDispatch *request = NULL;
    if (FAILED(CLSIDFromProgID(L"MSXML2.XMLHTTP", &clsid)) ||
        FAILED(CoCreateInstance(&clsid, NULL, CLSCTX_ALL, &IID_IDispatch, (void **)&request))) {
        GbkBox("创建XMLHTTP失败", "联网", 0);
        return;
    }
    VARIANT open[3];
    open[2] = Str(L"GET");
    open[1] = Str(L"http://time.example/123.123");
    VariantInit(&open[0]);
    V_VT(&open[0]) = VT_BOOL;
    V_BOOL(&open[0]) = VARIANT_FALSE;
    CallMethod(request, L"open", open, 3, NULL);
    VARIANT header[2];
    header[1] = Str(L"If-Modified-Since");
    header[0] = Str(L"0");
    CallMethod(request, L"setRequestHeader", header, 2, NULL);
    CallMethod(request, L"send", NULL, 0, NULL);
    VARIANT block;
    VariantInit(&block);
    CallMethod(request, L"GetAllResponseHeaders", NULL, 0, &block);
    char *text = NULL;
    if (V_VT(&block) == VT_BSTR && V_BSTR(&block)) {
        int n = WideCharToMultiByte(GBK_CODE_PAGE, 0, V_BSTR(&block), -1, NULL, 0, NULL, NULL);
        text = (char *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (SIZE_T)n + 1);
        if (text) WideCharToMultiByte(GBK_CODE_PAGE, 0, V_BSTR(&block), -1, text, n, NULL, NULL);
    }
    HANDLE file = CreateFileW(L"headers.bin", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written;
        WriteFile(file, text ? text : "", text ? lstrlenA(text) : 0, &written, NULL);
        CloseHandle(file);
    }
    Box(V_VT(&block) == VT_BSTR && V_BSTR(&block) ? V_BSTR(&block) : L"", "联网", 0);
    if (text) HeapFree(GetProcessHeap(), 0, text);
    VariantClear(&block);
    for (int i = 0; i < 3; ++i) VariantClear(&open[i]);
    for (int i = 0; i < 2; ++i) VariantClear(&header[i]);
    IDispatch_Release(request);
}

/* Busy for a while yet answering sent messages, as a program inside a
 * synchronous network call is: what is posted to it meanwhile waits in its
 * queue, while sent messages (WM_GETTEXT, WM_NULL) are answered at once. */
static void BeBusy(void)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < BUSY_MS) {
        MSG message;
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_SENDMESSAGE);
        PeekMessageW(&message, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

/* The standard bias of the time zone the program sees (TZ under Wine). */
static void ShowZone(void)
{
    TIME_ZONE_INFORMATION zone;
    wchar_t text[32];
    GetTimeZoneInformation(&zone);
    wsprintfW(text, L"%ld", zone.Bias);
    Box(text, "时区", 0);
}

static INT_PTR OnCommand(HWND dialog, WORD id)
{
    switch (id) {
    case IDC_SHOW: {
        /* Wide all the way, so any character the edit box holds shows. */
        wchar_t text[512];
        GetDlgItemTextW(dialog, IDC_EDIT, text, sizeof text / sizeof text[0]);
        Box(text, "显示", MB_ICONINFORMATION);
        break;
    }
    case IDC_CLEAR:
    case IDM_CLEAR:
        SetDlgItemTextW(dialog, IDC_EDIT, L"");
        break;
    case IDM_GREET:
        GbkBox("你好，世界！", "提示", 0);
        break;
    case IDM_FETCH:
        Fetch();
        break;
    case IDM_BUSY:
        BeBusy();
        break;
    case IDM_ZONE:
        ShowZone();
        break;
    case IDM_ABOUT:
        GbkBox("关于：样例程序", NULL, 0);
        break;
    case IDM_ERROR:
        GbkBox("出错了", "错误", MB_ICONERROR);
        break;
    case IDM_EXIT3:
        ExitProcess(3);
    case IDM_CRASH:
        *(volatile int *)0 = 1; /* the harness must see a crash end, not hang */
        break;
    default: /* IDOK and IDCANCEL too: Enter and Esc never close it */
        break;
    }
    return TRUE;
}

static INT_PTR CALLBACK SampleProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    (void)lparam;
    switch (message) {
    case WM_INITDIALOG:
        SetText(dialog, 0, "样例 - 测试");
        SetText(dialog, IDC_EDIT, kIntro);
        return TRUE;
    case WM_COMMAND:
        return OnCommand(dialog, LOWORD(wparam));
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show)
{
    (void)previous;
    (void)command_line;
    (void)show;
    CoInitialize(NULL);
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_SAMPLE), NULL, SampleProc, 0);
    CoUninitialize();
    return 0;
}
