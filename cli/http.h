// One HTTP GET, as `vesperin open` asks relays and time servers: the one
// client interface of the command line, with one implementation per
// platform (cli/http_curl.cpp with libcurl; cli/win/http_win.cpp with the
// system's HTTP request component, as the viewers ask). Both follow
// redirects, honour the system's proxy settings and take only http:// and
// https:// URLs.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/platform.h"

namespace vesperin::cli {

struct WebRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    int32_t timeoutMs = 0;  // for the whole exchange, connection included
};

struct WebResponse {
    bool answered = false;    // an HTTP answer came, of any status
    int32_t status = 0;
    // The final answer's headers as "Name: value" lines joined by CR LF,
    // the form the system's component gives them in (no status line).
    std::string headerBlock;
    std::string body;
    std::string failure;      // without an answer: why, in a few words
};

WebResponse WebGet(const WebRequest& request);

// What the commands call to ask: WebGet, or a stand-in in tests.
using WebGetter = std::function<WebResponse(const WebRequest&)>;

// True for an absolute http:// or https:// URL with a host.
bool IsHttpUrl(const std::string& url);

}  // namespace vesperin::cli
