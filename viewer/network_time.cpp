// The network time: one GET through the system's HTTP request component,
// run on a worker thread so that a server which accepts the connection and
// never answers cannot hold the viewer (the component has no time-out of
// its own that we could rely on), and so that the wait can be shown and
// ended.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include "viewer/network_time.h"

#include "runtime/platform.h"
#include "seal/nettime.h"
#include "viewer/viewer_ids.h"
#include "win/gui/dialogs.h"
#include "win/utf16.h"

namespace vesperin {
namespace {

// Long enough for a slow server (one that answers after 8 s still counts),
// short enough that the user learns of a dead one well within 20 s.
constexpr DWORD kRequestWaitMs = 12000;
// A prompt server answers before the wait window would only flash.
constexpr DWORD kQuietWaitMs = 500;

// Shared by the viewer and the worker; whoever finishes last frees it, since
// the viewer may stop waiting while the worker is still blocked.
struct Exchange {
    LONG references;
    char* url;             // GBK
    char* headerBlock;     // GBK, set by the worker
    bool componentMissing;
};

void ReleaseExchange(Exchange* exchange) {
    if (InterlockedDecrement(&exchange->references) != 0) return;
    Release(exchange->url);
    Release(exchange->headerBlock);
    Release(exchange);
}

BSTR ToBstr(const char* text) {
    return SysAllocString(ToWide(text).c_str());
}

char* FromBstr(BSTR wide) {
    // A character GBK cannot hold becomes "?": the header block is only
    // searched for an ASCII Date header.
    const int wideLength = static_cast<int>(SysStringLen(wide));
    const int length = WideCharToMultiByte(kGbkCodePage, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return nullptr;
    char* text = static_cast<char*>(Allocate(length + 1));
    WideCharToMultiByte(kGbkCodePage, 0, wide, wideLength, text, length, nullptr, nullptr);
    return text;
}

// A late-bound object of the automation bridge: create, call, clear.
class AutomationObject {
public:
    AutomationObject() = default;
    AutomationObject(const AutomationObject&) = delete;
    AutomationObject& operator=(const AutomationObject&) = delete;
    ~AutomationObject() { Clear(); }

    bool Create(const wchar_t* className) {
        Clear();
        CLSID clsid;
        result_ = CLSIDFromProgID(className, &clsid);
        if (FAILED(result_)) return false;
        result_ = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object_));
        if (result_ == E_INVALIDARG) {
            result_ = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                       IID_IUnknown, reinterpret_cast<void**>(&object_));
        }
        if (FAILED(result_) || object_ == nullptr) {
            object_ = nullptr;
            return false;
        }
        result_ = OleRun(object_);
        if (FAILED(result_)) {
            Clear();
            return false;
        }
        return true;
    }

    // Calls a method; `arguments` in natural order, `result` may be null.
    void Call(const wchar_t* name, VARIANT* arguments, UINT count, VARIANT* result) {
        if (object_ == nullptr) return;
        IDispatch* dispatch = nullptr;
        result_ = object_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
        if (FAILED(result_) || dispatch == nullptr) return;
        DISPID id;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        result_ = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (SUCCEEDED(result_)) {
            // COM takes the arguments last first.
            VARIANT reversed[4];
            for (UINT i = 0; i < count; ++i) reversed[i] = arguments[count - 1 - i];
            DISPPARAMS parameters = {count > 0 ? reversed : nullptr, nullptr, count, 0};
            VARIANT ignored;
            VariantInit(&ignored);
            result_ = dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &parameters,
                                       result != nullptr ? result : &ignored, nullptr, nullptr);
            VariantClear(&ignored);
        }
        dispatch->Release();
    }

    void Clear() {
        if (object_ != nullptr) object_->Release();
        object_ = nullptr;
    }

private:
    IUnknown* object_ = nullptr;
    HRESULT result_ = S_OK;
};

VARIANT TextArgument(const char* text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = ToBstr(text);
    return v;
}

VARIANT BoolArgument(bool value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

void RunExchange(Exchange* exchange) {
    AutomationObject request;
    if (!request.Create(L"MSXML2.XMLHTTP") && !request.Create(L"Microsoft.XMLHTTP")) {
        exchange->componentMissing = true;
        return;
    }
    VARIANT open[] = {TextArgument("GET"), TextArgument(exchange->url), BoolArgument(false)};
    request.Call(L"open", open, 3, nullptr);
    for (VARIANT& v : open) VariantClear(&v);

    VARIANT header[] = {TextArgument(kTimeRequestHeaderName), TextArgument(kTimeRequestHeaderValue)};
    request.Call(L"setRequestHeader", header, 2, nullptr);
    for (VARIANT& v : header) VariantClear(&v);

    request.Call(L"send", nullptr, 0, nullptr);

    VARIANT headers;
    VariantInit(&headers);
    request.Call(L"GetAllResponseHeaders", nullptr, 0, &headers);
    if (headers.vt == VT_BSTR && headers.bstrVal != nullptr) exchange->headerBlock = FromBstr(headers.bstrVal);
    VariantClear(&headers);
}

DWORD WINAPI ExchangeThread(void* parameter) {
    auto* exchange = static_cast<Exchange*>(parameter);
    const HRESULT com = CoInitialize(nullptr);
    RunExchange(exchange);
    if (SUCCEEDED(com)) CoUninitialize();
    ReleaseExchange(exchange);
    return 0;
}

}  // namespace

// The window shown while the answer is awaited; its button (and closing
// it) ends the wait.
INT_PTR CALLBACK WaitDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(window, DWLP_USER, lParam);
            SetWindowIcons(window);
            SetWindowTextW(window, L"Vesperin");
            SetControlText(window, IDC_WAIT_LABEL, "正在获取网络时间");
            ShowWindow(GetDlgItem(window, IDC_WAIT_UNUSED_EDIT), SW_HIDE);
            SetControlText(window, IDC_WAIT_STOP, "停止等待");
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) != IDC_WAIT_STOP && LOWORD(wParam) != IDCANCEL) return TRUE;
            [[fallthrough]];
        case WM_CLOSE:
            *reinterpret_cast<bool*>(GetWindowLongPtrW(window, DWLP_USER)) = true;
            return TRUE;
        default:
            return FALSE;
    }
}

// Waits for the worker: quietly at first, then with the wait window. True
// when the worker finished; false when the time ran out or the user ended
// the wait.
bool AwaitExchange(HANDLE thread) {
    if (WaitForSingleObject(thread, kQuietWaitMs) == WAIT_OBJECT_0) return true;
    bool stopped = false;
    HWND window = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_WAIT), nullptr,
                                     WaitDialogProc, reinterpret_cast<LPARAM>(&stopped));
    const DWORD start = GetTickCount();
    bool finished = false;
    while (!stopped) {
        const DWORD waited = GetTickCount() - start + kQuietWaitMs;
        if (waited >= kRequestWaitMs) break;
        const DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, kRequestWaitMs - waited, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) {
            finished = true;
            break;
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (window == nullptr || !IsDialogMessageW(window, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }
    if (window != nullptr) DestroyWindow(window);
    return finished;
}

NetworkTime GetNetworkTime(TextRef server) {
    auto* exchange = static_cast<Exchange*>(Allocate(sizeof(Exchange)));
    exchange->references = 2;
    {
        // The worker may outlive this call, so it gets its own copy.
        Text url = JoinTexts(server, kTimeRequestPath);
        const int32_t length = TextLength(url);
        exchange->url = static_cast<char*>(Allocate(length + 1));
        CopyMemory(exchange->url, url.c_str(), static_cast<SIZE_T>(length));
    }

    Text headerBlock;
    bool componentMissing = false;
    HANDLE thread = CreateThread(nullptr, 0, ExchangeThread, exchange, 0, nullptr);
    if (thread == nullptr) {
        ReleaseExchange(exchange);  // the worker's share
    } else if (AwaitExchange(thread)) {
        componentMissing = exchange->componentMissing;
        if (exchange->headerBlock != nullptr) headerBlock = CopyText(exchange->headerBlock);
    }
    if (thread != nullptr) CloseHandle(thread);
    ReleaseExchange(exchange);

    if (componentMissing) return {NetworkTimeOutcome::kNoHttpComponent, 0};
    const NetworkDate date = ParseNetworkDate(headerBlock);
    if (!date.ok) return {NetworkTimeOutcome::kNoAnswer, 0};
    return {NetworkTimeOutcome::kAnswer, date.value};
}

}  // namespace vesperin
