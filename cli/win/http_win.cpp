// HTTP on Windows: the request exchange the viewers use (win/http_exchange.h:
// the system's HTTP request component on a worker thread, abandoned when its
// time is up), read whole: status, headers and body. The component follows
// redirects and honours the system's proxy settings itself.
#include <windows.h>

#include "cli/http.h"
#include "win/http_exchange.h"

namespace vesperin::cli {
namespace {

void ReadEverything(HttpComponent& component, HttpAnswer* answer) {
    ReadHttpStatus(component, answer);
    ReadHttpHeaders(component, answer);
    ReadHttpBody(component, answer);
}

// The exchange takes the URL as a text of its own code page: printable
// ASCII only, which every relay URL is.
bool IsPrintableAscii(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) return false;
    }
    return true;
}

}  // namespace

WebResponse WebGet(const WebRequest& request) {
    WebResponse response;
    if (!IsHttpUrl(request.url) || !IsPrintableAscii(request.url) || request.headers.size() > 1) {
        response.failure = "only http:// and https:// URLs of printable ASCII are asked";
        return response;
    }
    const bool header = !request.headers.empty();
    const HttpRequest exchange{request.url.c_str(), header ? request.headers[0].first.c_str() : "",
                               header ? request.headers[0].second.c_str() : "", ReadEverything};
    HttpAnswer answer;
    const DWORD waitMs = request.timeoutMs > 0 ? static_cast<DWORD>(request.timeoutMs) : 1;
    if (!HttpGet(exchange, waitMs, &answer)) {
        response.failure = "no answer within " + std::to_string((waitMs + 999) / 1000) + " s";
    } else if (answer.componentMissing) {
        response.failure = "this system has no HTTP request component (MSXML2.XMLHTTP)";
    } else if (answer.status == 0) {
        response.failure = "no answer: nothing listening, or the connection closed";
    } else {
        response.answered = true;
        response.status = answer.status;
        const BytesRef headers = TextBytes(answer.headers);
        response.headerBlock.assign(reinterpret_cast<const char*>(headers.p), static_cast<size_t>(headers.n));
        if (answer.body.Length() > 0) {
            response.body.assign(reinterpret_cast<const char*>(answer.body.Data()),
                                 static_cast<size_t>(answer.body.Length()));
        }
    }
    return response;
}

}  // namespace vesperin::cli
