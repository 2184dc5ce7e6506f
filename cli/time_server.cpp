// The classic viewer's request and reading, for `vesperin open`.
#include "cli/time_server.h"

#include "seal/nettime.h"

namespace vesperin::cli {

ServerTime AskTimeServer(const std::string& server, const WebGetter& get) {
    WebRequest request;
    request.url = server + kTimeRequestPath;
    request.headers.emplace_back(kTimeRequestHeaderName, kTimeRequestHeaderValue);
    request.timeoutMs = kTimeServerWaitMs;
    const WebResponse response = get(request);
    ServerTime time;
    if (!response.answered) {
        time.failure = response.failure;
        return time;
    }
    // The block ends at a zero byte, as the viewer's text does.
    const NetworkDate date = ParseNetworkDate(response.headerBlock.c_str());
    if (!date.ok) {
        time.failure = "answered " + std::to_string(response.status) + " without a Date header the viewer reads";
        return time;
    }
    time.ok = true;
    time.viewerClock = date.value;
    return time;
}

}  // namespace vesperin::cli
