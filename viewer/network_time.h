// The network time the viewer decides by: one request to a time server.
#pragma once
#include "runtime/datetime.h"

namespace vesperin {

enum class NetworkTimeOutcome {
    kAnswer,            // the server's Date, read as the seal's clock reads it
    kNoAnswer,          // no usable Date within the wait, or the user stopped waiting
    kNoHttpComponent,   // the system has no HTTP request component to ask with
};

struct NetworkTime {
    NetworkTimeOutcome outcome;
    DateTime now;  // the server's GMT plus 8 hours; 0 unless kAnswer
};

// Asks the time server for its clock: GET <server>/123.123 with
// "If-Modified-Since: 0", through the system's HTTP request component. When
// the answer takes longer than half a second a small window says so and
// offers to stop waiting. Shows no message of its own: the caller tells.
NetworkTime GetNetworkTime(TextRef server);

}  // namespace vesperin
