// The classic seal's clock, asked exactly as its viewer asks: GET
// {server}/123.123 with "If-Modified-Since: 0", the answer's Date header
// read by the core's ParseNetworkDate (the server's GMT plus 8 hours), any
// status that carries one serving, the wait bounded as the viewer bounds it.
#pragma once
#include <cstdint>
#include <string>

#include "cli/http.h"
#include "runtime/datetime.h"

namespace vesperin::cli {

// The classic viewer's own server, asked when --time-server is not given.
inline constexpr char kDefaultTimeServer[] = "http://example.com";
// The viewer's wait for its one request.
inline constexpr int32_t kTimeServerWaitMs = 12000;

struct ServerTime {
    bool ok = false;
    DateTime viewerClock = 0.0;  // the server's GMT plus 8 hours, when ok
    std::string failure;         // without a time: why
};

// `server` is an http:// or https:// address without a trailing slash.
ServerTime AskTimeServer(const std::string& server, const WebGetter& get);

}  // namespace vesperin::cli
