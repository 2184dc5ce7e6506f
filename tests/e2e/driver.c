/* The end-to-end tests' hands: a console program that runs beside the
 * program under test (in the same Wine prefix and display) and works its
 * windows the way a user's actions arrive, with messages that cross
 * processes. It reads one command per line on stdin and answers each with
 * one line of JSON on stdout, flushed at once.
 *
 * Every text crosses into Windows as UTF-16 through the wide functions, so
 * nothing here depends on the ANSI code page of the locale Wine runs under
 * (936 or 1252 alike). Texts travel as hex: "text" holds the GBK bytes (code
 * page 936, converted here explicitly, never with CP_ACP), "wtext" the
 * UTF-16LE bytes of the same text; likewise title/wtitle. A character GBK
 * cannot hold (Korean, an emoji) still shows as "?" in the GBK hex, but the
 * answer then says so with "<name>_lossy":true, so a real "?" is never
 * mistaken for one. "-" stands for an empty text. Text arguments (settext,
 * chars, title=, paths) are GBK hex, or UTF-16LE hex with the option
 * enc=utf16. Window handles are plain numbers (decimal or 0x hex). Options
 * are name=value words in any position; "id=N" makes a command act on the
 * dialog item N of the window given. Every wait is bounded by a timeout
 * (milliseconds), and every message sent to the program carries the send
 * time-out, so a hung program never hangs the driver.
 *
 * Posted or sent: a sent message has been handled when the command returns;
 * a posted one has only been queued. Sent messages are handled before
 * posted ones, so no round trip of sent messages proves that a posted one
 * was handled: wait for its effect instead (a window gone, a text changed,
 * a box shown). click and command post unless given send=1, which suits an
 * action that opens no modal box (the send would wait for the box to
 * close, and fails after the time-out instead).
 *
 * Commands (answers are {"ok":true,...} or {"ok":false,"error":"..."}):
 *   ping                              -> pid, acp (the ANSI code page)
 *   sendtimeout MS                    default time-out of every sent message
 *   windows [pid=] [class=] [title=HEX] [visible=1] [enc=]
 *                                     -> windows: top-level window infos
 *   find [class=] [title=HEX] [pid=] [visible=0|1] [exclude=H,H] [timeout=]
 *        [enc=]                       -> window: the first match, waiting
 *   info H [id=]                      -> window: class, title, wtitle, ...
 *   children H [text=1]               -> children: infos (+ text by message)
 *   text H [id=] [as=gbk|utf16]       -> text and/or wtext: WM_GETTEXT
 *   settext H HEX [id=] [enc=]        sends WM_SETTEXT
 *   click H [id=] [send=1] [timeout=] posts (or sends) BM_CLICK
 *   command H ID [code=] [lparam=] [send=1] [timeout=]
 *                                     posts (or sends) WM_COMMAND
 *   close H [wait=1] [timeout=]       posts WM_CLOSE; wait=1 returns once
 *                                     the window is destroyed
 *   key H NAME|VK [id=]               posts WM_KEYDOWN and WM_KEYUP (enter,
 *                                     esc, tab, back, delete, up, down, ...)
 *                                     through the dialog's own message loop
 *                                     (IsDialogMessage, TranslateMessage),
 *                                     as for a real key; asynchronous
 *   chars H HEX [id=] [enc=]          sends WM_CHAR per UTF-16 unit to the
 *                                     control (a GBK pair is one character)
 *   sync H [id=]                      two round trips of WM_NULL: usually
 *                                     enough for the program to have handled
 *                                     what was posted before, never a proof
 *   focus H                           -> focus, active, capture of its thread
 *   menu PATHHEX ID [lang=] [enc=]    -> the menu resource of an executable:
 *                                     languages, items {text, wtext, id | popup}
 *   msgbox [pid=] [exclude=H,H] [timeout=]
 *                                     -> box: a visible message box: title,
 *                                     text, icon, icon_rect, buttons
 *   dismiss H [id=1] [timeout=]       posts BM_CLICK to its button, waits
 *                                     until the box is gone
 *   process PATHHEX [timeout=] [enc=] -> pid: the Windows id of the process
 *                                     running that image (waits for it)
 *   shortpath PATHHEX [enc=]          -> wpath: the path's 8.3 form
 *                                     (GetShortPathNameW; the path exists)
 *   listbox H [id=]                   -> items: {text, wtext, selected} of a
 *                                     list box, by its own messages
 *   select H INDEX[,INDEX...]|- [id=] selects those items of a list box of
 *                                     several selections, none other
 *   exists H                          -> exists, visible
 *   gone H [timeout=]                 waits until the window is destroyed
 *   quit
 */
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600 /* QueryFullProcessImageNameW, CompareStringOrdinal */
#endif
#include <windows.h>
#include <tlhelp32.h>
#include <commctrl.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_WORDS 64
#define DEFAULT_WAIT_MS 10000
#define POLL_MS 20
/* The programs' texts are GBK whatever the locale: convert with it by number. */
#define GBK_CODE_PAGE 936

/* A program that does not answer a sent message within this long is taken
 * as hung. Generous: a loaded machine's Wine may take seconds to set a
 * 40 KB text; a test that expects a hang names a shorter timeout=. */
static UINT g_send_timeout = 15000;

/* ---- output: one JSON object per answer ---- */

static char *g_out;
static size_t g_out_len;
static size_t g_out_cap;

static void OutOfMemory(void)
{
    fputs("{\"ok\":false,\"error\":\"out of memory\"}\n", stdout);
    fflush(stdout);
    ExitProcess(2);
}

static void *Allocate(size_t count, size_t size)
{
    void *block = calloc(count ? count : 1, size);
    if (!block) OutOfMemory();
    return block;
}

static void Put(const char *bytes, size_t count)
{
    if (g_out_len + count + 1 > g_out_cap) {
        size_t cap = g_out_cap ? g_out_cap : 4096;
        while (g_out_len + count + 1 > cap) cap *= 2;
        char *grown = (char *)realloc(g_out, cap);
        if (!grown) OutOfMemory();
        g_out = grown;
        g_out_cap = cap;
    }
    memcpy(g_out + g_out_len, bytes, count);
    g_out_len += count;
}

static void PutS(const char *s) { Put(s, strlen(s)); }

/* A comma before a value unless it opens an object or array or follows a key. */
static void Separate(void)
{
    if (g_out_len == 0) return;
    char last = g_out[g_out_len - 1];
    if (last != '{' && last != '[' && last != ':') Put(",", 1);
}

static void Key(const char *key)
{
    Separate();
    if (key) {
        Put("\"", 1);
        PutS(key);
        Put("\":", 2);
    }
}

static void JsonUInt(const char *key, unsigned long value)
{
    char text[24];
    snprintf(text, sizeof text, "%lu", value);
    Key(key);
    PutS(text);
}

static void JsonInt(const char *key, long value)
{
    char text[24];
    snprintf(text, sizeof text, "%ld", value);
    Key(key);
    PutS(text);
}

static void JsonBool(const char *key, int value)
{
    Key(key);
    PutS(value ? "true" : "false");
}

static void JsonString(const char *key, const char *s)
{
    Key(key);
    Put("\"", 1);
    for (const unsigned char *p = (const unsigned char *)s; *p; ++p) {
        if (*p == '"' || *p == '\\') {
            Put("\\", 1);
            Put((const char *)p, 1);
        } else if (*p < 0x20 || *p >= 0x7F) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\u%04x", *p);
            PutS(esc);
        } else {
            Put((const char *)p, 1);
        }
    }
    Put("\"", 1);
}

/* A UTF-16 string as a JSON string: anything outside printable ASCII as
 * \uXXXX (surrogates stay pairs of escapes, which JSON allows). */
static void JsonWString(const char *key, const WCHAR *s)
{
    Key(key);
    Put("\"", 1);
    for (; *s; ++s) {
        if (*s == '"' || *s == '\\') {
            char pair[2] = {'\\', (char)*s};
            Put(pair, 2);
        } else if (*s < 0x20 || *s >= 0x7F) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\u%04x", (unsigned)*s);
            PutS(esc);
        } else {
            char c = (char)*s;
            Put(&c, 1);
        }
    }
    Put("\"", 1);
}

static void JsonHex(const char *key, const char *bytes, size_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    Key(key);
    Put("\"", 1);
    for (size_t i = 0; i < count; ++i) {
        unsigned char b = (unsigned char)bytes[i];
        char pair[2] = {digits[b >> 4], digits[b & 15]};
        Put(pair, 2);
    }
    Put("\"", 1);
}

static void JsonHandle(const char *key, const void *handle)
{
    JsonUInt(key, (unsigned long)(ULONG_PTR)handle);
}

static void BeginObject(const char *key) { Key(key); Put("{", 1); }
static void EndObject(void) { Put("}", 1); }
static void BeginArray(const char *key) { Key(key); Put("[", 1); }
static void EndArray(void) { Put("]", 1); }

static void JsonRect(const char *key, const RECT *r)
{
    BeginArray(key);
    JsonInt(NULL, r->left);
    JsonInt(NULL, r->top);
    JsonInt(NULL, r->right);
    JsonInt(NULL, r->bottom);
    EndArray();
}

static void StartAnswer(int ok)
{
    g_out_len = 0;
    BeginObject(NULL);
    JsonBool("ok", ok);
}

static void Flush(void)
{
    Put("\n", 1);
    fwrite(g_out, 1, g_out_len, stdout);
    fflush(stdout);
    g_out_len = 0;
}

static void Fail(const char *why)
{
    StartAnswer(0);
    JsonString("error", why);
    EndObject();
}

/* ---- texts: UTF-16 inside, GBK and UTF-16 hex outside ---- */

/* GBK bytes of a UTF-16 text; *lossy tells whether a character had no GBK
 * form (and became "?"). No best-fit: a look-alike would hide the loss. */
static char *GbkFromWide(const WCHAR *wide, int length, int *count, int *lossy)
{
    BOOL used = FALSE;
    int n = length > 0 ? WideCharToMultiByte(GBK_CODE_PAGE, WC_NO_BEST_FIT_CHARS, wide, length, NULL, 0, NULL, &used) : 0;
    char *bytes = (char *)Allocate((size_t)n + 1, 1);
    if (n > 0) WideCharToMultiByte(GBK_CODE_PAGE, WC_NO_BEST_FIT_CHARS, wide, length, bytes, n, NULL, &used);
    *count = n;
    *lossy = used != FALSE;
    return bytes;
}

/* UTF-16 of GBK bytes, converted as Windows converts them for an ANSI call
 * under code page 936 (bytes that are not GBK included). */
static WCHAR *WideFromGbk(const char *bytes, int count, int *length)
{
    int n = count > 0 ? MultiByteToWideChar(GBK_CODE_PAGE, 0, bytes, count, NULL, 0) : 0;
    WCHAR *wide = (WCHAR *)Allocate((size_t)n + 1, sizeof(WCHAR));
    if (n > 0) MultiByteToWideChar(GBK_CODE_PAGE, 0, bytes, count, wide, n);
    *length = n;
    return wide;
}

enum { AS_GBK = 1, AS_UTF16 = 2, AS_BOTH = 3 };

/* One text as key (GBK hex), key_lossy when GBK lacks a character, and
 * "w"+key (UTF-16LE hex). */
static void JsonText(const char *key, const WCHAR *wide, int length, int as)
{
    char name[64];
    if (as & AS_GBK) {
        int count = 0;
        int lossy = 0;
        char *bytes = GbkFromWide(wide, length, &count, &lossy);
        JsonHex(key, bytes, (size_t)count);
        if (lossy) {
            snprintf(name, sizeof name, "%s_lossy", key);
            JsonBool(name, 1);
        }
        free(bytes);
    }
    if (as & AS_UTF16) {
        snprintf(name, sizeof name, "w%s", key);
        JsonHex(name, (const char *)wide, (size_t)length * sizeof(WCHAR));
    }
}

/* ---- command words ---- */

typedef struct {
    int count;
    char *words[MAX_WORDS];
} Words;

static void SplitWords(char *line, Words *w)
{
    w->count = 0;
    char *p = line;
    while (*p && w->count < MAX_WORDS) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
        if (!*p) break;
        w->words[w->count++] = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
        if (*p) *p++ = 0;
    }
}

/* The value of option name=value, or NULL. */
static const char *Option(const Words *w, const char *name)
{
    size_t n = strlen(name);
    for (int i = 1; i < w->count; ++i)
        if (strncmp(w->words[i], name, n) == 0 && w->words[i][n] == '=') return w->words[i] + n + 1;
    return NULL;
}

/* The index-th word that is not an option (0 is the command itself). */
static const char *Positional(const Words *w, int index)
{
    for (int i = 0; i < w->count; ++i) {
        if (strchr(w->words[i], '=')) continue;
        if (index-- == 0) return w->words[i];
    }
    return NULL;
}

static unsigned long Number(const char *s, unsigned long fallback)
{
    if (!s || !*s) return fallback;
    return strtoul(s, NULL, 0);
}

static HWND Handle(const char *s) { return (HWND)(ULONG_PTR)Number(s, 0); }

/* Hex text to bytes in place; returns the byte count or -1 for bad hex. */
static int FromHex(char *s)
{
    if (strcmp(s, "-") == 0) {
        s[0] = 0;
        return 0;
    }
    size_t n = strlen(s);
    if (n % 2) return -1;
    for (size_t i = 0; i < n / 2; ++i) {
        int v = 0;
        for (int k = 0; k < 2; ++k) {
            char c = s[2 * i + k];
            int d = c >= '0' && c <= '9' ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return -1;
            v = v * 16 + d;
        }
        s[i] = (char)v;
    }
    s[n / 2] = 0;
    return (int)(n / 2);
}

/* A text argument (hex, decoded in place) as UTF-16: GBK bytes, or UTF-16LE
 * with enc=utf16. NULL for bad hex or an unknown encoding. Caller frees. */
static WCHAR *TextArgument(const Words *w, char *hex, int *length)
{
    const char *enc = Option(w, "enc");
    int count = hex ? FromHex(hex) : -1;
    if (count < 0) return NULL;
    if (!enc || strcmp(enc, "gbk") == 0) return WideFromGbk(hex, count, length);
    if (strcmp(enc, "utf16") != 0 || count % 2) return NULL;
    WCHAR *wide = (WCHAR *)Allocate((size_t)count / 2 + 1, sizeof(WCHAR));
    memcpy(wide, hex, (size_t)count); /* hex may be unaligned for WCHAR */
    *length = count / 2;
    return wide;
}

/* The window a command acts on: H itself, or its dialog item id=N. */
static HWND Target(const Words *w, const char **why)
{
    HWND h = Handle(Positional(w, 1));
    if (!IsWindow(h)) {
        *why = "no such window";
        return NULL;
    }
    const char *id = Option(w, "id");
    if (id) {
        HWND item = GetDlgItem(h, (int)Number(id, 0));
        if (!item) *why = "no such dialog item";
        return item;
    }
    return h;
}

static DWORD WaitLimit(const Words *w) { return (DWORD)Number(Option(w, "timeout"), DEFAULT_WAIT_MS); }

static UINT SendLimit(const Words *w) { return (UINT)Number(Option(w, "timeout"), g_send_timeout); }

/* ---- window facts ---- */

/* The stored window text (a caption; a control's own text needs GetText).
 * Read from the window manager, not by a message: a hung program cannot
 * stall it. Caller frees. */
static WCHAR *StoredText(HWND h, int *length)
{
    int cap = GetWindowTextLengthW(h) + 64;
    WCHAR *text = (WCHAR *)Allocate((size_t)cap, sizeof(WCHAR));
    int n = GetWindowTextW(h, text, cap);
    *length = n > 0 ? n : 0;
    return text;
}

static void WindowInfo(const char *key, HWND h)
{
    WCHAR cls[256] = L"";
    DWORD pid = 0;
    DWORD tid = GetWindowThreadProcessId(h, &pid);
    RECT rect = {0, 0, 0, 0};
    RECT client = {0, 0, 0, 0};
    GetClassNameW(h, cls, sizeof cls / sizeof cls[0]);
    int title_len = 0;
    WCHAR *title = StoredText(h, &title_len);
    GetWindowRect(h, &rect);
    GetClientRect(h, &client);
    LONG style = GetWindowLongW(h, GWL_STYLE);

    BeginObject(key);
    JsonHandle("hwnd", h);
    JsonUInt("pid", pid);
    JsonUInt("tid", tid);
    JsonWString("class", cls);
    JsonText("title", title, title_len, AS_BOTH);
    JsonBool("visible", IsWindowVisible(h));
    JsonBool("enabled", IsWindowEnabled(h));
    JsonUInt("style", (unsigned long)style);
    JsonUInt("exstyle", (unsigned long)GetWindowLongW(h, GWL_EXSTYLE));
    JsonInt("id", (style & WS_CHILD) ? GetDlgCtrlID(h) : 0);
    /* A button's check state (BM_GETCHECK; 0 for any other window). */
    DWORD_PTR checked = 0;
    if (lstrcmpiW(cls, L"Button") == 0 &&
        !SendMessageTimeoutW(h, BM_GETCHECK, 0, 0, SMTO_NORMAL, g_send_timeout, &checked))
        checked = 0;
    JsonInt("checked", (int)checked);
    JsonHandle("parent", (style & WS_CHILD) ? GetParent(h) : NULL);
    JsonHandle("owner", GetWindow(h, GW_OWNER));
    JsonHandle("menu", (style & WS_CHILD) ? NULL : GetMenu(h));
    JsonRect("rect", &rect);
    BeginArray("client");
    JsonInt(NULL, client.right - client.left);
    JsonInt(NULL, client.bottom - client.top);
    EndArray();
    EndObject();
    free(title);
}

/* The text of any window of any process, by WM_GETTEXT; NULL when the
 * program does not answer within the send time-out. Caller frees. */
static WCHAR *GetText(HWND h, int *length)
{
    DWORD_PTR n = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, g_send_timeout, &n)) return NULL;
    /* An ANSI window may count bytes, never fewer than the UTF-16 units. */
    size_t cap = (size_t)n + 64;
    WCHAR *text = (WCHAR *)Allocate(cap, sizeof(WCHAR));
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXT, cap, (LPARAM)text, SMTO_NORMAL, g_send_timeout, &got)) {
        free(text);
        return NULL;
    }
    text[cap - 1] = 0;
    *length = lstrlenW(text);
    return text;
}

typedef struct {
    HWND found[1024];
    int count;
} WindowList;

static BOOL CALLBACK CollectWindow(HWND h, LPARAM param)
{
    WindowList *list = (WindowList *)param;
    if (list->count < (int)(sizeof list->found / sizeof list->found[0])) list->found[list->count++] = h;
    return TRUE;
}

static void TopLevelWindows(WindowList *list)
{
    list->count = 0;
    EnumWindows(CollectWindow, (LPARAM)list);
}

/* Direct children only, in z-order (EnumChildWindows would add grandchildren). */
static void ChildWindows(HWND parent, WindowList *list)
{
    list->count = 0;
    for (HWND c = GetWindow(parent, GW_CHILD); c && list->count < 1024; c = GetWindow(c, GW_HWNDNEXT))
        list->found[list->count++] = c;
}

static int IsExcluded(const char *exclude, HWND h)
{
    if (!exclude) return 0;
    const char *p = exclude;
    while (*p) {
        char *end;
        unsigned long v = strtoul(p, &end, 0);
        if (end == p) break;
        if ((HWND)(ULONG_PTR)v == h) return 1;
        p = *end == ',' ? end + 1 : end;
    }
    return 0;
}

static int HasClass(HWND h, const WCHAR *name)
{
    WCHAR cls[256] = L"";
    GetClassNameW(h, cls, sizeof cls / sizeof cls[0]);
    return lstrcmpiW(cls, name) == 0;
}

typedef struct {
    WCHAR *cls;
    WCHAR *title;
    int title_len;
    DWORD pid;
    int has_pid;
    int visible; /* -1: either */
    const char *exclude;
} Filter;

static int Matches(const Filter *f, HWND h)
{
    if (IsExcluded(f->exclude, h)) return 0;
    if (f->visible >= 0 && (IsWindowVisible(h) ? 1 : 0) != f->visible) return 0;
    if (f->has_pid) {
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        if (pid != f->pid) return 0;
    }
    if (f->cls) {
        WCHAR cls[256] = L"";
        GetClassNameW(h, cls, sizeof cls / sizeof cls[0]);
        if (lstrcmpW(cls, f->cls) != 0) return 0;
    }
    if (f->title) {
        int n = 0;
        WCHAR *title = StoredText(h, &n);
        int same = n == f->title_len && memcmp(title, f->title, (size_t)n * sizeof(WCHAR)) == 0;
        free(title);
        if (!same) return 0;
    }
    return 1;
}

static void FreeFilter(Filter *f)
{
    free(f->cls);
    free(f->title);
    f->cls = f->title = NULL;
}

static int ReadFilter(Words *w, Filter *f, int default_visible, const char **why)
{
    memset(f, 0, sizeof *f);
    const char *cls = Option(w, "class");
    if (cls) {
        int n = 0;
        f->cls = WideFromGbk(cls, (int)strlen(cls), &n);
    }
    const char *title = Option(w, "title");
    if (title) {
        f->title = TextArgument(w, (char *)title, &f->title_len);
        if (!f->title) {
            FreeFilter(f);
            *why = "bad hex or enc";
            return 0;
        }
    }
    const char *pid = Option(w, "pid");
    f->has_pid = pid != NULL;
    f->pid = (DWORD)Number(pid, 0);
    const char *visible = Option(w, "visible");
    f->visible = visible ? (int)Number(visible, 1) : default_visible;
    f->exclude = Option(w, "exclude");
    return 1;
}

/* ---- message boxes ---- */

/* A message box is a #32770 dialog whose text is the Static with id 0xFFFF. */
static int IsMessageBox(HWND h)
{
    if (!HasClass(h, L"#32770")) return 0;
    HWND text = GetDlgItem(h, 0xFFFF);
    return text && HasClass(text, L"Static");
}

static void MessageBoxInfo(HWND box)
{
    int title_len = 0;
    WCHAR *title = StoredText(box, &title_len);
    DWORD pid = 0;
    GetWindowThreadProcessId(box, &pid);
    int text_len = 0;
    WCHAR *text = GetText(GetDlgItem(box, 0xFFFF), &text_len);
    RECT rect;
    GetWindowRect(box, &rect);

    BeginObject("box");
    JsonHandle("hwnd", box);
    JsonUInt("pid", pid);
    JsonText("title", title, title_len, AS_BOTH);
    JsonText("text", text ? text : L"", text ? text_len : 0, AS_BOTH);
    JsonRect("rect", &rect);
    free(title);
    free(text);

    /* The icon is a Static with SS_ICON; without an icon it holds none. */
    WindowList children;
    ChildWindows(box, &children);
    HWND icon = NULL;
    for (int i = 0; i < children.count; ++i) {
        HWND c = children.found[i];
        if (HasClass(c, L"Static") && (GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            icon = c;
            break;
        }
    }
    DWORD_PTR hicon = 0;
    if (icon) SendMessageTimeoutW(icon, STM_GETICON, 0, 0, SMTO_NORMAL, g_send_timeout, &hicon);
    JsonBool("icon", hicon != 0 && IsWindowVisible(icon));
    RECT icon_rect = {0, 0, 0, 0};
    if (icon) GetWindowRect(icon, &icon_rect);
    JsonRect("icon_rect", &icon_rect);

    BeginArray("buttons");
    for (int i = 0; i < children.count; ++i) {
        HWND c = children.found[i];
        if (!HasClass(c, L"Button") || !IsWindowVisible(c)) continue;
        int n = 0;
        WCHAR *label = GetText(c, &n);
        BeginObject(NULL);
        JsonInt("id", GetDlgCtrlID(c));
        JsonText("text", label ? label : L"", label ? n : 0, AS_BOTH);
        EndObject();
        free(label);
    }
    EndArray();
    EndObject();
}

/* ---- menus, from the executable's resources ---- */

/* Menus are objects of their own process under Wine (GetMenuItemCount on
 * another process's menu fails), so the tree is read from the program's
 * file: the same resource the window's menu is made from. */
static void MenuItems(HMENU menu, int depth)
{
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        WCHAR text[512] = L"";
        int n = GetMenuStringW(menu, (UINT)i, text, sizeof text / sizeof text[0], MF_BYPOSITION);
        UINT state = GetMenuState(menu, (UINT)i, MF_BYPOSITION);
        BeginObject(NULL);
        JsonText("text", text, n > 0 ? n : 0, AS_BOTH);
        HMENU sub = GetSubMenu(menu, i);
        if (sub && depth < 8) {
            BeginArray("popup");
            MenuItems(sub, depth + 1);
            EndArray();
        } else if (state & MF_SEPARATOR) {
            JsonBool("separator", 1);
        } else {
            JsonUInt("id", GetMenuItemID(menu, i));
            if (state & (MF_GRAYED | MF_DISABLED)) JsonBool("disabled", 1);
        }
        if (state & MF_CHECKED) JsonBool("checked", 1);
        EndObject();
    }
}

typedef struct {
    WORD langs[16];
    int count;
} LanguageList;

static BOOL CALLBACK CollectLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD lang, LONG_PTR param)
{
    (void)module;
    (void)type;
    (void)name;
    LanguageList *list = (LanguageList *)param;
    if (list->count < 16) list->langs[list->count++] = lang;
    return TRUE;
}

static void MenuCommand(Words *w)
{
    int path_len = 0;
    const char *id_text = Positional(w, 2);
    WCHAR *path = TextArgument(w, (char *)Positional(w, 1), &path_len);
    if (!path || !id_text) {
        free(path);
        Fail("usage: menu PATHHEX ID [lang=] [enc=]");
        return;
    }
    HMODULE module = LoadLibraryExW(path, NULL, LOAD_LIBRARY_AS_DATAFILE);
    free(path);
    if (!module) {
        Fail("cannot load the executable");
        return;
    }
    LPCWSTR name = MAKEINTRESOURCEW(Number(id_text, 0));
    LanguageList langs = {{0}, 0};
    EnumResourceLanguagesW(module, (LPCWSTR)RT_MENU, name, CollectLanguage, (LONG_PTR)&langs);
    WORD lang = (WORD)Number(Option(w, "lang"), langs.count ? langs.langs[0] : 0);
    HRSRC found = FindResourceExW(module, (LPCWSTR)RT_MENU, name, lang);
    HGLOBAL loaded = found ? LoadResource(module, found) : NULL;
    HMENU menu = loaded ? LoadMenuIndirectW(LockResource(loaded)) : NULL;
    if (!menu) {
        FreeLibrary(module);
        Fail("no such menu");
        return;
    }
    StartAnswer(1);
    BeginArray("languages");
    for (int i = 0; i < langs.count; ++i) JsonUInt(NULL, langs.langs[i]);
    EndArray();
    BeginArray("menu");
    MenuItems(menu, 0);
    EndArray();
    EndObject();
    DestroyMenu(menu);
    FreeLibrary(module);
}

/* ---- processes ---- */

/* Wine's process ids are not the Unix ones: the tests find a program's
 * Windows id by its image path, unique because each test runs its own copy.
 * Wide throughout: the ANSI form of a Korean or emoji folder is "?". */
static DWORD ProcessByPath(const WCHAR *path)
{
    DWORD found = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process) continue;
        WCHAR image[2048];
        DWORD size = sizeof image / sizeof image[0];
        if (QueryFullProcessImageNameW(process, 0, image, &size) &&
            CompareStringOrdinal(image, -1, path, -1, TRUE) == CSTR_EQUAL)
            found = entry.th32ProcessID;
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

/* ---- keys ---- */

static UINT KeyCode(const char *name)
{
    static const struct {
        const char *name;
        UINT vk;
    } names[] = {
        {"enter", VK_RETURN}, {"esc", VK_ESCAPE}, {"escape", VK_ESCAPE}, {"tab", VK_TAB},
        {"back", VK_BACK}, {"delete", VK_DELETE}, {"space", VK_SPACE}, {"up", VK_UP},
        {"down", VK_DOWN}, {"left", VK_LEFT}, {"right", VK_RIGHT}, {"home", VK_HOME},
        {"end", VK_END}, {"f1", VK_F1},
    };
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (lstrcmpiA(name, names[i].name) == 0) return names[i].vk;
    return (UINT)Number(name, 0);
}

/* A message sent to another thread is handled at its next GetMessage, so
 * after the second round trip the thread has usually dispatched the posted
 * message that was at the head of its queue. Usually: sent messages go
 * before posted ones, and a thread that waits on something while answering
 * sent messages (Wine's window activation right after a window appears, a
 * synchronous network call) answers both round trips with the posted
 * message still queued. Tests wait for the effect of a posted message
 * rather than trust this. */
static int Sync(HWND h)
{
    DWORD_PTR ignored;
    for (int round = 0; round < 2; ++round)
        if (!SendMessageTimeoutW(h, WM_NULL, 0, 0, SMTO_NORMAL, g_send_timeout, &ignored)) return 0;
    return 1;
}

/* Waits until everything posted to an edit control's thread before this
 * call has been handled: posts a marker behind it (a new text limit, which
 * needs no pointer and does not depend on the text), waits until the
 * control reports it, then puts the limit back. Posted messages are handled
 * in the order posted, so a message box that anything posted earlier opens
 * is there by then. */
static int Drain(HWND edit, DWORD limit)
{
    DWORD_PTR before, now;
    if (!SendMessageTimeoutW(edit, EM_GETLIMITTEXT, 0, 0, SMTO_NORMAL, g_send_timeout, &before)) return 0;
    DWORD_PTR marker = before > 1 ? before - 1 : before + 1;
    if (!PostMessageW(edit, EM_SETLIMITTEXT, marker, 0)) return 0;
    DWORD start = GetTickCount();
    for (;;) {
        if (!SendMessageTimeoutW(edit, EM_GETLIMITTEXT, 0, 0, SMTO_NORMAL, g_send_timeout, &now)) return 0;
        if (now == marker) break;
        if (GetTickCount() - start >= limit) return 0;
        Sleep(POLL_MS);
    }
    return SendMessageTimeoutW(edit, EM_SETLIMITTEXT, before, 0, SMTO_NORMAL, g_send_timeout, &now) != 0;
}

static void PostKey(HWND h, UINT vk)
{
    LPARAM scan = (LPARAM)MapVirtualKeyW(vk, MAPVK_VK_TO_VSC) << 16;
    PostMessageW(h, WM_KEYDOWN, vk, scan | 1);
    PostMessageW(h, WM_KEYUP, vk, scan | 1 | (1UL << 30) | (1UL << 31));
}

/* ---- commands ---- */

static int WaitGone(HWND h, DWORD limit)
{
    DWORD start = GetTickCount();
    while (IsWindow(h)) {
        if (GetTickCount() - start >= limit) return 0;
        Sleep(POLL_MS);
    }
    return 1;
}

/* Posts the message, or with send=1 sends it and answers with its result
 * once the program has handled it. */
static void Deliver(const Words *w, HWND h, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (Number(Option(w, "send"), 0) == 0) {
        StartAnswer(PostMessageW(h, message, wparam, lparam));
        EndObject();
        return;
    }
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(h, message, wparam, lparam, SMTO_NORMAL, SendLimit(w), &result)) {
        Fail(IsWindow(h) ? "not handled within the time-out (a modal box open, or the program busy)"
                         : "the window went away");
        return;
    }
    StartAnswer(1);
    JsonUInt("result", (unsigned long)result);
    EndObject();
}

static void WindowsCommand(Words *w, int find)
{
    const char *why = NULL;
    Filter f;
    if (!ReadFilter(w, &f, find ? 1 : -1, &why)) {
        Fail(why);
        return;
    }
    DWORD limit = WaitLimit(w);
    DWORD start = GetTickCount();
    WindowList list;
    for (;;) {
        TopLevelWindows(&list);
        if (!find) {
            StartAnswer(1);
            BeginArray("windows");
            for (int i = 0; i < list.count; ++i)
                if (Matches(&f, list.found[i])) WindowInfo(NULL, list.found[i]);
            EndArray();
            EndObject();
            break;
        }
        int i = 0;
        while (i < list.count && !Matches(&f, list.found[i])) ++i;
        if (i < list.count) {
            StartAnswer(1);
            WindowInfo("window", list.found[i]);
            EndObject();
            break;
        }
        if (GetTickCount() - start >= limit) {
            Fail("timeout");
            break;
        }
        Sleep(POLL_MS);
    }
    FreeFilter(&f);
}

static void MsgboxCommand(Words *w)
{
    const char *why = NULL;
    Filter f;
    if (!ReadFilter(w, &f, 1, &why)) {
        Fail(why);
        return;
    }
    DWORD limit = WaitLimit(w);
    DWORD start = GetTickCount();
    WindowList list;
    for (;;) {
        TopLevelWindows(&list);
        int i = 0;
        while (i < list.count && !(Matches(&f, list.found[i]) && IsMessageBox(list.found[i]))) ++i;
        if (i < list.count) {
            StartAnswer(1);
            MessageBoxInfo(list.found[i]);
            EndObject();
            break;
        }
        if (GetTickCount() - start >= limit) {
            Fail("timeout");
            break;
        }
        Sleep(POLL_MS);
    }
    FreeFilter(&f);
}

/* listbox H [id=]: every item's text and whether it is selected, by the
 * list box's own messages (LB_GETTEXT crosses processes for a list box
 * that holds its strings). */
static void ListBoxCommand(const Words *w)
{
    const char *why = NULL;
    HWND h = Target(w, &why);
    if (!h) {
        Fail(why);
        return;
    }
    DWORD_PTR count = 0;
    if (!SendMessageTimeoutW(h, LB_GETCOUNT, 0, 0, SMTO_NORMAL, g_send_timeout, &count) || (LRESULT)count < 0) {
        Fail("no answer");
        return;
    }
    StartAnswer(1);
    BeginArray("items");
    for (DWORD_PTR i = 0; i < count; ++i) {
        DWORD_PTR length = 0, selected = 0;
        SendMessageTimeoutW(h, LB_GETTEXTLEN, i, 0, SMTO_NORMAL, g_send_timeout, &length);
        WCHAR *text = (WCHAR *)Allocate((size_t)length + 64, sizeof(WCHAR));
        DWORD_PTR got = 0;
        SendMessageTimeoutW(h, LB_GETTEXT, i, (LPARAM)text, SMTO_NORMAL, g_send_timeout, &got);
        SendMessageTimeoutW(h, LB_GETSEL, i, 0, SMTO_NORMAL, g_send_timeout, &selected);
        Separate();
        Put("{", 1);
        JsonText("text", text, lstrlenW(text), AS_UTF16);
        JsonBool("selected", (LRESULT)selected > 0);
        EndObject();
        free(text);
    }
    EndArray();
    EndObject();
}

/* select H INDEX[,INDEX...] [id=]: the items selected in a list box of
 * several selections, the others not (LB_SETSEL, sent); "-" selects none. */
static void SelectCommand(const Words *w)
{
    const char *why = NULL;
    HWND h = Target(w, &why);
    const char *list = Positional(w, 2);
    if (!h || !list) {
        Fail(h ? "usage: select H INDEX[,INDEX...] [id=]" : why);
        return;
    }
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(h, LB_SETSEL, FALSE, (LPARAM)-1, SMTO_NORMAL, g_send_timeout, &result)) {
        Fail("no answer");
        return;
    }
    for (const char *p = list; strcmp(list, "-") != 0 && *p;) {
        char *end = NULL;
        unsigned long index = strtoul(p, &end, 0);
        if (end == p) {
            Fail("bad index");
            return;
        }
        SendMessageTimeoutW(h, LB_SETSEL, TRUE, (LPARAM)index, SMTO_NORMAL, g_send_timeout, &result);
        p = *end == ',' ? end + 1 : end;
    }
    StartAnswer(1);
    EndObject();
}

static void Run(Words *w)
{
    const char *cmd = w->words[0];
    const char *why = NULL;

    if (strcmp(cmd, "ping") == 0) {
        StartAnswer(1);
        JsonUInt("pid", GetCurrentProcessId());
        JsonUInt("acp", GetACP());
        EndObject();
    } else if (strcmp(cmd, "sendtimeout") == 0) {
        g_send_timeout = (UINT)Number(Positional(w, 1), g_send_timeout);
        StartAnswer(1);
        EndObject();
    } else if (strcmp(cmd, "windows") == 0 || strcmp(cmd, "find") == 0) {
        WindowsCommand(w, cmd[0] == 'f');
    } else if (strcmp(cmd, "info") == 0) {
        HWND h = Target(w, &why);
        if (!h) {
            Fail(why);
            return;
        }
        StartAnswer(1);
        WindowInfo("window", h);
        EndObject();
    } else if (strcmp(cmd, "children") == 0) {
        HWND h = Target(w, &why);
        if (!h) {
            Fail(why);
            return;
        }
        int with_text = Number(Option(w, "text"), 0) != 0;
        WindowList list;
        ChildWindows(h, &list);
        StartAnswer(1);
        BeginArray("children");
        for (int i = 0; i < list.count; ++i) {
            WindowInfo(NULL, list.found[i]);
            if (with_text) {
                int n = 0;
                WCHAR *text = GetText(list.found[i], &n);
                g_out_len--; /* reopen the object to add its text */
                JsonText("text", text ? text : L"", text ? n : 0, AS_BOTH);
                EndObject();
                free(text);
            }
        }
        EndArray();
        EndObject();
    } else if (strcmp(cmd, "text") == 0) {
        HWND h = Target(w, &why);
        if (!h) {
            Fail(why);
            return;
        }
        const char *as_name = Option(w, "as");
        int as = !as_name ? AS_BOTH : strcmp(as_name, "gbk") == 0 ? AS_GBK : strcmp(as_name, "utf16") == 0 ? AS_UTF16 : 0;
        if (!as) {
            Fail("usage: text H [id=] [as=gbk|utf16]");
            return;
        }
        int n = 0;
        WCHAR *text = GetText(h, &n);
        if (!text) {
            Fail("no answer");
            return;
        }
        StartAnswer(1);
        JsonText("text", text, n, as);
        EndObject();
        free(text);
    } else if (strcmp(cmd, "settext") == 0) {
        HWND h = Target(w, &why);
        int n = 0;
        WCHAR *text = h ? TextArgument(w, (char *)Positional(w, 2), &n) : NULL;
        if (!text) {
            Fail(h ? "usage: settext H HEX [id=] [enc=gbk|utf16]" : why);
            return;
        }
        DWORD_PTR result = 0;
        BOOL answered = SendMessageTimeoutW(h, WM_SETTEXT, 0, (LPARAM)text, SMTO_NORMAL, g_send_timeout, &result);
        free(text);
        if (!answered) {
            Fail("no answer");
            return;
        }
        StartAnswer(1);
        JsonBool("result", result != 0);
        EndObject();
    } else if (strcmp(cmd, "click") == 0) {
        HWND h = Target(w, &why);
        if (!h) {
            Fail(why);
            return;
        }
        Deliver(w, h, BM_CLICK, 0, 0);
    } else if (strcmp(cmd, "command") == 0) {
        HWND h = Target(w, &why);
        const char *id = Positional(w, 2);
        if (!h || !id) {
            Fail(h ? "usage: command H ID [code=] [lparam=] [send=1] [timeout=]" : why);
            return;
        }
        WPARAM wparam = MAKEWPARAM((WORD)Number(id, 0), (WORD)Number(Option(w, "code"), 0));
        Deliver(w, h, WM_COMMAND, wparam, (LPARAM)Number(Option(w, "lparam"), 0));
    } else if (strcmp(cmd, "close") == 0) {
        HWND h = Target(w, &why);
        if (!h) {
            Fail(why);
            return;
        }
        if (!PostMessageW(h, WM_CLOSE, 0, 0)) {
            Fail("cannot post");
            return;
        }
        if (Number(Option(w, "wait"), 0) && !WaitGone(h, WaitLimit(w))) {
            Fail("timeout: the window is still there");
            return;
        }
        StartAnswer(1);
        EndObject();
    } else if (strcmp(cmd, "key") == 0) {
        HWND h = Target(w, &why);
        const char *name = Positional(w, 2);
        UINT vk = name ? KeyCode(name) : 0;
        if (!h || !vk) {
            Fail(h ? "usage: key H NAME|VK [id=]" : why);
            return;
        }
        PostKey(h, vk);
        StartAnswer(1);
        JsonBool("synced", Sync(h));
        EndObject();
    } else if (strcmp(cmd, "chars") == 0) {
        HWND h = Target(w, &why);
        int n = 0;
        WCHAR *text = h ? TextArgument(w, (char *)Positional(w, 2), &n) : NULL;
        if (!text) {
            Fail(h ? "usage: chars H HEX [id=] [enc=gbk|utf16]" : why);
            return;
        }
        /* Sent, not posted: the edit control gets WM_CHAR just the same
         * (IsDialogMessage lets characters through to it), and the text is
         * there when the command returns. GBK bytes were joined into their
         * characters above, so a double-byte character is one WM_CHAR; a
         * character beyond the BMP goes as its two surrogates. */
        for (int i = 0; i < n; ++i) {
            DWORD_PTR ignored;
            if (!SendMessageTimeoutW(h, WM_CHAR, text[i], 1, SMTO_NORMAL, g_send_timeout, &ignored)) {
                free(text);
                Fail("no answer");
                return;
            }
        }
        free(text);
        StartAnswer(1);
        EndObject();
    } else if (strcmp(cmd, "drain") == 0) {
        HWND h = Target(w, &why);
        if (!h) {
            Fail(why);
            return;
        }
        if (!Drain(h, WaitLimit(w))) {
            Fail("timeout");
            return;
        }
        StartAnswer(1);
        EndObject();
    } else if (strcmp(cmd, "sync") == 0) {
        HWND h = Target(w, &why);
        if (!h) {
            Fail(why);
            return;
        }
        StartAnswer(Sync(h));
        EndObject();
    } else if (strcmp(cmd, "setdate") == 0) {
        /* Sets a date picker to a day (noon) as a user's choice would: the
         * SYSTEMTIME goes into the picker's own process, where
         * DTM_SETSYSTEMTIME reads it. */
        HWND h = Target(w, &why);
        SYSTEMTIME day;
        memset(&day, 0, sizeof day);
        day.wYear = (WORD)Number(Positional(w, 2), 0);
        day.wMonth = (WORD)Number(Positional(w, 3), 0);
        day.wDay = (WORD)Number(Positional(w, 4), 0);
        day.wHour = 12;
        if (!h || !day.wYear || !day.wMonth || !day.wDay) {
            Fail(h ? "usage: setdate H YEAR MONTH DAY [id=]" : why);
            return;
        }
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
        void *remote = process ? VirtualAllocEx(process, NULL, sizeof day, MEM_COMMIT, PAGE_READWRITE) : NULL;
        DWORD_PTR result = 0;
        int ok = remote && WriteProcessMemory(process, remote, &day, sizeof day, NULL) &&
                 SendMessageTimeoutW(h, DTM_SETSYSTEMTIME, GDT_VALID, (LPARAM)remote, SMTO_NORMAL, g_send_timeout,
                                     &result) && result;
        if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
        if (process) CloseHandle(process);
        if (!ok) {
            Fail("the picker did not take the date");
            return;
        }
        StartAnswer(1);
        EndObject();
    } else if (strcmp(cmd, "focus") == 0) {
        HWND h = Target(w, &why);
        if (!h) {
            Fail(why);
            return;
        }
        GUITHREADINFO info;
        memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(h, NULL), &info)) {
            Fail("no thread info");
            return;
        }
        StartAnswer(1);
        JsonHandle("focus", info.hwndFocus);
        JsonHandle("active", info.hwndActive);
        JsonHandle("capture", info.hwndCapture);
        JsonInt("focus_id", info.hwndFocus ? GetDlgCtrlID(info.hwndFocus) : 0);
        EndObject();
    } else if (strcmp(cmd, "menu") == 0) {
        MenuCommand(w);
    } else if (strcmp(cmd, "msgbox") == 0) {
        MsgboxCommand(w);
    } else if (strcmp(cmd, "dismiss") == 0) {
        HWND box = Handle(Positional(w, 1));
        HWND button = GetDlgItem(box, (int)Number(Option(w, "id"), IDOK));
        if (!IsWindow(box) || !button) {
            Fail("no such box or button");
            return;
        }
        PostMessageW(button, BM_CLICK, 0, 0);
        if (!WaitGone(box, WaitLimit(w))) {
            Fail("timeout");
            return;
        }
        StartAnswer(1);
        EndObject();
    } else if (strcmp(cmd, "process") == 0) {
        int n = 0;
        WCHAR *path = TextArgument(w, (char *)Positional(w, 1), &n);
        if (!path) {
            Fail("usage: process PATHHEX [timeout=] [enc=gbk|utf16]");
            return;
        }
        DWORD limit = WaitLimit(w);
        DWORD start = GetTickCount();
        DWORD pid;
        while ((pid = ProcessByPath(path)) == 0 && GetTickCount() - start < limit) Sleep(POLL_MS);
        free(path);
        if (!pid) {
            Fail("timeout");
            return;
        }
        StartAnswer(1);
        JsonUInt("pid", pid);
        EndObject();
    } else if (strcmp(cmd, "shortpath") == 0) {
        int n = 0;
        WCHAR *path = TextArgument(w, (char *)Positional(w, 1), &n);
        if (!path) {
            Fail("usage: shortpath PATHHEX [enc=gbk|utf16]");
            return;
        }
        DWORD size = GetShortPathNameW(path, NULL, 0);
        WCHAR *shortened = (WCHAR *)Allocate(size ? size : 1, sizeof(WCHAR));
        DWORD length = size ? GetShortPathNameW(path, shortened, size) : 0;
        free(path);
        if (length == 0 || length >= size) {
            free(shortened);
            Fail("no short form");
            return;
        }
        StartAnswer(1);
        JsonText("path", shortened, (int)length, AS_UTF16);
        free(shortened);
        EndObject();
    } else if (strcmp(cmd, "exists") == 0) {
        HWND h = Handle(Positional(w, 1));
        StartAnswer(1);
        JsonBool("exists", IsWindow(h));
        JsonBool("visible", IsWindow(h) && IsWindowVisible(h));
        EndObject();
    } else if (strcmp(cmd, "listbox") == 0) {
        ListBoxCommand(w);
    } else if (strcmp(cmd, "select") == 0) {
        SelectCommand(w);
    } else if (strcmp(cmd, "gone") == 0) {
        HWND h = Handle(Positional(w, 1));
        if (!WaitGone(h, WaitLimit(w))) {
            Fail("timeout");
            return;
        }
        StartAnswer(1);
        EndObject();
    } else {
        Fail("unknown command");
    }
}

/* One line of any length; NULL at end of input. */
static char *ReadLine(void)
{
    static char *line;
    static size_t cap;
    size_t len = 0;
    if (!line) {
        cap = 1 << 16;
        line = (char *)malloc(cap);
        if (!line) return NULL;
    }
    for (;;) {
        if (!fgets(line + len, (int)(cap - len), stdin)) return len ? line : NULL;
        len += strlen(line + len);
        if (len && line[len - 1] == '\n') return line;
        char *grown = (char *)realloc(line, cap * 2);
        if (!grown) return NULL;
        line = grown;
        cap *= 2;
    }
}

int main(void)
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    char *line;
    while ((line = ReadLine()) != NULL) {
        Words w;
        SplitWords(line, &w);
        if (w.count == 0) continue;
        if (strcmp(w.words[0], "quit") == 0) {
            StartAnswer(1);
            EndObject();
            Flush();
            break;
        }
        Run(&w);
        Flush();
    }
    return 0;
}
