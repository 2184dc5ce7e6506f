/* Measures whether each dialog's texts fit their controls, at the DPI this
 * Wine prefix runs at: every static text, button, check box, radio button
 * and group box of a dialog, its text in the dialog's font against the room
 * its control gives it.
 *
 *   text_fit.exe EXE            every dialog template of EXE, with the
 *                               texts the templates hold
 *   text_fit.exe EXE HWND...    the dialogs a running EXE shows (its
 *                               top-level windows), with the texts they
 *                               show now (a program sets some at run time)
 *
 * A dialog's font is the one the dialog manager makes from its template at
 * this DPI, and a font is no handle another process can use: each dialog is
 * created here from its template (hidden), and its font measures the texts.
 * A running dialog is matched to the template whose controls it has (ids
 * and classes); its controls' texts, sizes and visibility are read across
 * processes. Hidden controls are passed over.
 *
 * The room a control gives its text, in pixels of its client area:
 *   static text       its width on one line (SS_CENTERIMAGE, SS_SIMPLE,
 *                     SS_LEFTNOWORDWRAP); otherwise its width, the text
 *                     wrapped into it, and the wrapped lines' height
 *   push button       its width less a border and focus frame of 3 px a
 *                     side (at 96 DPI, scaled), on one line
 *   check box, radio  its width less the box (12 px + 1 at 96 DPI, scaled),
 *                     half a "0" between box and text, and the focus
 *                     frame's pixel
 *   group box         its width less 8 px (scaled) each side
 * Every text must also fit the control's height.
 *
 * Output, one line each, UTF-8, fields separated by tabs:
 *   dpi  N
 *   dialog  TEMPLATE  FACE  HEIGHT  [live HWND]
 *   control  TEMPLATE  ID  KIND  NEEDED_W  ROOM_W  NEEDED_H  ROOM_H  fits|CLIPPED  TEXT
 *   problem  WHAT
 * The exit code is 0 when every text fits, 1 when one is clipped, 2 on a
 * problem.
 */
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#define MAX_TEMPLATES 64
#define MAX_CONTROLS 64

typedef struct {
    WORD id;
    const BYTE* data;
    DWORD size;
} Template;

static Template templates[MAX_TEMPLATES];
static int templateCount;
static int clipped;
static int problems;
static int dpi;

static void Utf8Out(const wchar_t* text) {
    char buffer[8192];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, NULL, NULL);
    if (n <= 0) buffer[0] = 0;
    /* One line each: line breaks inside a text travel as "\n". */
    for (char* p = buffer; *p; ++p) {
        if (*p == '\r') continue;
        if (*p == '\n') fputs("\\n", stdout);
        else if (*p == '\t') fputc(' ', stdout);
        else fputc(*p, stdout);
    }
}

static void Problem(const char* what, const wchar_t* detail) {
    printf("problem\t%s ", what);
    Utf8Out(detail ? detail : L"");
    printf("\n");
    ++problems;
}

static BOOL CALLBACK CollectTemplate(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR unused) {
    (void)type;
    (void)unused;
    if (!IS_INTRESOURCE(name)) {
        Problem("a dialog template named by a string:", name);
        return TRUE;
    }
    if (templateCount == MAX_TEMPLATES) return FALSE;
    HRSRC found = FindResourceW(module, name, RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(module, found) : NULL;
    if (loaded == NULL) return TRUE;
    templates[templateCount].id = (WORD)(ULONG_PTR)name;
    templates[templateCount].data = (const BYTE*)LockResource(loaded);
    templates[templateCount].size = SizeofResource(module, found);
    ++templateCount;
    return TRUE;
}

static INT_PTR CALLBACK QuietDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)dialog;
    (void)wParam;
    (void)lParam;
    return message == WM_INITDIALOG;
}

/* The template without WS_VISIBLE, so its copy here never shows. */
static HWND CreateHidden(HMODULE module, const Template* t) {
    BYTE* copy = (BYTE*)malloc(t->size);
    memcpy(copy, t->data, t->size);
    const BOOL extended = ((WORD*)copy)[0] == 1 && ((WORD*)copy)[1] == 0xFFFF;
    DWORD* style = (DWORD*)(copy + (extended ? 12 : 0));
    *style &= ~(DWORD)WS_VISIBLE;
    HWND dialog = CreateDialogIndirectParamW(module, (LPCDLGTEMPLATEW)copy, NULL, QuietDialog, 0);
    free(copy);
    return dialog;
}

typedef struct {
    int id;
    wchar_t cls[64];
    LONG style;
    wchar_t text[4096];
    RECT client;
    BOOL visible;
    HWND own; /* the same control in the copy made here */
} Control;

static int ReadControls(HWND dialog, BOOL live, Control* controls) {
    int n = 0;
    for (HWND child = GetWindow(dialog, GW_CHILD); child && n < MAX_CONTROLS; child = GetWindow(child, GW_HWNDNEXT)) {
        Control* c = &controls[n++];
        memset(c, 0, sizeof *c);
        c->id = GetDlgCtrlID(child);
        GetClassNameW(child, c->cls, 64);
        c->style = GetWindowLongW(child, GWL_STYLE);
        c->visible = (c->style & WS_VISIBLE) != 0;
        GetClientRect(child, &c->client);
        DWORD_PTR length = 0;
        if (live) {
            /* WM_GETTEXT crosses processes; GetWindowTextW would not ask. */
            SendMessageTimeoutW(child, WM_GETTEXT, 4096, (LPARAM)c->text, SMTO_ABORTIFHUNG, 5000, &length);
        } else {
            GetWindowTextW(child, c->text, 4096);
        }
        c->own = child;
    }
    return n;
}

static int Scaled(int pixels) { return MulDiv(pixels, dpi, 96); }

/* Measures one control's text with `font`; prints its line. */
static void Measure(WORD templateId, const Control* c, HFONT font, HDC dc) {
    if (!c->visible || c->text[0] == 0) return;
    const int width = c->client.right - c->client.left;
    const int height = c->client.bottom - c->client.top;
    const wchar_t* kind = NULL;
    UINT format = DT_CALCRECT | DT_EXPANDTABS;
    int roomW = width;
    int roomH = height;
    if (_wcsicmp(c->cls, L"Static") == 0) {
        const LONG type = c->style & SS_TYPEMASK;
        if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_SIMPLE &&
            type != SS_LEFTNOWORDWRAP) {
            return;
        }
        if (c->style & SS_NOPREFIX) format |= DT_NOPREFIX;
        if ((c->style & SS_CENTERIMAGE) || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) {
            kind = L"static";
            format |= DT_SINGLELINE;
        } else {
            kind = L"static-wrapped";
            format |= DT_WORDBREAK;
        }
    } else if (_wcsicmp(c->cls, L"Button") == 0) {
        const LONG type = c->style & BS_TYPEMASK;
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
            kind = L"button";
            roomW = width - 2 * Scaled(3);
            roomH = height - 2 * Scaled(3);
        } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
                   type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
            kind = (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) ? L"radio" : L"checkbox";
            HGDIOBJ old = SelectObject(dc, font);
            SIZE zero;
            GetTextExtentPoint32W(dc, L"0", 1, &zero);
            SelectObject(dc, old);
            roomW = width - (Scaled(12) + 1) - zero.cx / 2 - 1;
        } else if (type == BS_GROUPBOX) {
            kind = L"groupbox";
            roomW = width - 2 * Scaled(8);
        } else {
            return;
        }
        format |= (c->style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
    } else {
        return;
    }
    HGDIOBJ old = SelectObject(dc, font);
    RECT need = {0, 0, roomW > 0 ? roomW : 0, 0};
    DrawTextW(dc, c->text, -1, &need, format);
    SelectObject(dc, old);
    const int needW = need.right - need.left;
    const int needH = need.bottom - need.top;
    const BOOL fits = needW <= roomW && needH <= roomH;
    if (!fits) ++clipped;
    printf("control\t%u\t%d\t", templateId, c->id);
    Utf8Out(kind);
    printf("\t%d\t%d\t%d\t%d\t%s\t", needW, roomW, needH, roomH, fits ? "fits" : "CLIPPED");
    Utf8Out(c->text);
    printf("\n");
}

static void DescribeDialog(WORD templateId, HWND own, HWND live) {
    HFONT font = (HFONT)SendMessageW(own, WM_GETFONT, 0, 0);
    LOGFONTW face;
    memset(&face, 0, sizeof face);
    if (font) GetObjectW(font, sizeof face, &face);
    printf("dialog\t%u\t", templateId);
    Utf8Out(face.lfFaceName);
    printf("\t%ld", (long)face.lfHeight);
    if (live) printf("\tlive\t%lu", (unsigned long)(ULONG_PTR)live);
    printf("\n");
}

static const Template* TemplateOf(HWND live, const Control* controls, int count, HMODULE module) {
    /* The template whose controls are these: the same ids and classes. */
    for (int t = 0; t < templateCount; ++t) {
        HWND own = CreateHidden(module, &templates[t]);
        if (own == NULL) continue;
        Control* mine = (Control*)calloc(MAX_CONTROLS, sizeof(Control));
        const int n = ReadControls(own, FALSE, mine);
        BOOL same = n == count;
        for (int i = 0; same && i < n; ++i) {
            BOOL found = FALSE;
            for (int j = 0; j < count && !found; ++j) {
                found = mine[i].id == controls[j].id && _wcsicmp(mine[i].cls, controls[j].cls) == 0;
            }
            same = found;
        }
        free(mine);
        DestroyWindow(own);
        if (same) return &templates[t];
    }
    (void)live;
    return NULL;
}

static void MeasureDialog(const Template* t, HMODULE module, HWND live) {
    HWND own = CreateHidden(module, t);
    if (own == NULL) {
        wchar_t id[16];
        swprintf(id, 16, L"%u", t->id);
        Problem("this dialog template cannot be created:", id);
        return;
    }
    DescribeDialog(t->id, own, live);
    Control* controls = (Control*)calloc(MAX_CONTROLS, sizeof(Control));
    const int n = ReadControls(live ? live : own, live != NULL, controls);
    HDC dc = GetDC(own);
    for (int i = 0; i < n; ++i) {
        HWND mine = GetDlgItem(own, controls[i].id);
        HFONT font = mine ? (HFONT)SendMessageW(mine, WM_GETFONT, 0, 0) : NULL;
        if (font == NULL) font = (HFONT)SendMessageW(own, WM_GETFONT, 0, 0);
        Measure(t->id, &controls[i], font, dc);
    }
    ReleaseDC(own, dc);
    free(controls);
    DestroyWindow(own);
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: text_fit.exe EXE [HWND...]\n");
        return 2;
    }
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_WIN95_CLASSES | ICC_DATE_CLASSES};
    InitCommonControlsEx(&classes);
    /* Aware like the programs, so that this DPI is the one measured at. */
    typedef BOOL(WINAPI * Declare)(void);
    Declare declare = (Declare)(void*)GetProcAddress(GetModuleHandleW(L"user32"), "SetProcessDPIAware");
    if (declare) declare();
    HDC screen = GetDC(NULL);
    dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(NULL, screen);
    printf("dpi\t%d\n", dpi);

    HMODULE module = LoadLibraryExW(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (module == NULL) {
        Problem("cannot read", argv[1]);
        return 2;
    }
    EnumResourceNamesW(module, RT_DIALOG, CollectTemplate, 0);
    if (templateCount == 0) Problem("no dialog template in", argv[1]);

    if (argc == 2) {
        for (int t = 0; t < templateCount; ++t) MeasureDialog(&templates[t], module, NULL);
    }
    for (int i = 2; i < argc; ++i) {
        HWND live = (HWND)(ULONG_PTR)wcstoul(argv[i], NULL, 0);
        if (!IsWindow(live)) {
            Problem("no such window:", argv[i]);
            continue;
        }
        Control* controls = (Control*)calloc(MAX_CONTROLS, sizeof(Control));
        const int n = ReadControls(live, TRUE, controls);
        const Template* t = TemplateOf(live, controls, n, module);
        free(controls);
        if (t == NULL) {
            Problem("no template has the controls of the window", argv[i]);
            continue;
        }
        MeasureDialog(t, module, live);
    }
    fflush(stdout);
    return problems ? 2 : clipped ? 1 : 0;
}
