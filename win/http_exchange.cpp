// The request exchange: the component driven late-bound through its
// automation interface on a worker thread with an apartment of its own, so
// the program's own thread needs no COM.
#include "win/http_exchange.h"

#include <new>
#include <utility>

#include "win/http_component.h"
#include "win/utf16.h"

namespace vesperin {

// Shared by the caller and the worker; whoever finishes last frees it, since
// the caller may stop waiting while the worker is still blocked.
struct HttpShared {
    LONG references;
    Text url;
    Text headerName;
    Text headerValue;
    HttpReader read;
    HttpAnswer answer;  // written by the worker, read once it has finished
};

namespace {

LONG workersLeftRunning = 0;

void ReleaseShared(HttpShared* shared);

BSTR ToBstr(TextRef text) {
    return SysAllocString(ToWide(text).c_str());
}

VARIANT TextArgument(TextRef text) {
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

// open, the one header, send, then the reader; a step that fails leaves
// what the later ones find (no status, an empty header block).
void RunRequest(HttpShared* shared) {
    HttpComponent component;
    if (!component.Create(L"MSXML2.XMLHTTP") && !component.Create(L"Microsoft.XMLHTTP")) {
        shared->answer.componentMissing = true;
        return;
    }
    VARIANT open[] = {TextArgument("GET"), TextArgument(shared->url), BoolArgument(false)};
    component.Call(L"open", DISPATCH_METHOD, open, 3, nullptr);
    for (VARIANT& v : open) VariantClear(&v);

    if (!shared->headerName.IsEmpty()) {
        VARIANT header[] = {TextArgument(shared->headerName), TextArgument(shared->headerValue)};
        component.Call(L"setRequestHeader", DISPATCH_METHOD, header, 2, nullptr);
        for (VARIANT& v : header) VariantClear(&v);
    }

    component.Call(L"send", DISPATCH_METHOD, nullptr, 0, nullptr);
    shared->read(component, &shared->answer);
}

DWORD WINAPI Work(void* parameter) {
    auto* shared = static_cast<HttpShared*>(parameter);
    const HRESULT com = CoInitialize(nullptr);
    RunRequest(shared);  // the component is gone before the apartment ends
    if (SUCCEEDED(com)) CoUninitialize();
    ReleaseShared(shared);
    return 0;
}

void ReleaseShared(HttpShared* shared) {
    if (InterlockedDecrement(&shared->references) != 0) return;
    shared->~HttpShared();
    Release(shared);
}

}  // namespace

void ReadHttpHeaders(HttpComponent& component, HttpAnswer* answer) {
    VARIANT headers;
    VariantInit(&headers);
    component.Call(L"GetAllResponseHeaders", DISPATCH_METHOD, nullptr, 0, &headers);
    if (headers.vt == VT_BSTR && headers.bstrVal != nullptr) {
        // A character GBK cannot hold becomes "?": the header block is
        // searched for ASCII names only.
        const BSTR wide = headers.bstrVal;
        const int wideLength = static_cast<int>(SysStringLen(wide));
        const int length = WideCharToMultiByte(kGbkCodePage, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
        if (length > 0) {
            char* text = static_cast<char*>(Allocate(length + 1));
            WideCharToMultiByte(kGbkCodePage, 0, wide, wideLength, text, length, nullptr, nullptr);
            answer->headers = Text::Adopt(text);
        }
    }
    VariantClear(&headers);
}

HttpExchange::~HttpExchange() {
    if (worker_ != nullptr) CloseHandle(worker_);
    if (shared_ != nullptr) ReleaseShared(shared_);
}

bool HttpExchange::Start(const HttpRequest& request) {
    shared_ = new (Allocate(sizeof(HttpShared))) HttpShared{2, CopyText(request.url), CopyText(request.headerName),
                                                   CopyText(request.headerValue), request.read, HttpAnswer()};
    worker_ = CreateThread(nullptr, 0, Work, shared_, 0, nullptr);
    if (worker_ == nullptr) ReleaseShared(shared_);  // the worker's share
    return worker_ != nullptr;
}

HttpAnswer& HttpExchange::Answer() {
    return shared_->answer;
}

bool HttpGet(const HttpRequest& request, DWORD waitMs, HttpAnswer* answer) {
    HttpExchange exchange;
    if (!exchange.Start(request)) return false;
    if (WaitForSingleObject(exchange.Worker(), waitMs) != WAIT_OBJECT_0) {
        InterlockedIncrement(&workersLeftRunning);
        return false;
    }
    *answer = std::move(exchange.Answer());
    return true;
}

LONG HttpWorkersLeftRunning() {
    return InterlockedCompareExchange(&workersLeftRunning, 0, 0);
}

}  // namespace vesperin
