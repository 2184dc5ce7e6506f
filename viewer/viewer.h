// The viewer: the program at the head of every sealed file.
#pragma once
#include "runtime/datetime.h"

namespace vesperin {

// Asks the time server for its clock: GET <server>/123.123 with
// "If-Modified-Since: 0", through the system's HTTP request component. When
// the answer takes longer than half a second a small window says so and
// offers to stop waiting. Shows the failure message and returns 0 when no
// usable time comes back within the wait, or when the user stops it.
DateTime GetNetworkTime(TextRef server);

}  // namespace vesperin
