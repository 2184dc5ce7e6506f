// Reading the network time out of an HTTP response's header block.
#pragma once
#include "runtime/datetime.h"

namespace vesperin {

// The request the viewer sends: GET <server>/123.123 with this one header.
inline constexpr char kTimeRequestPath[] = "/123.123";
inline constexpr char kTimeRequestHeaderName[] = "If-Modified-Since";
inline constexpr char kTimeRequestHeaderValue[] = "0";

// The server's clock is GMT; the programs work in a fixed UTC+8.
inline constexpr int32_t kNetworkTimeShiftHours = 8;

struct NetworkDate {
    bool ok;         // false: no usable Date header, the caller reports failure
    DateTime value;  // 0 when !ok; the server's time + 8 hours otherwise
};

// The Date value is the text after the first "Date: " up to the first " GMT"
// after it. Fewer than 6 bytes, or a value that does not split into weekday,
// day, month, year and hour:minute:second, is a failure. A month name not in
// the table (case counts) or fields that do not form a date give the
// earliest date-time plus 8 hours, which is no failure.
NetworkDate ParseNetworkDate(TextRef headerBlock);

}  // namespace vesperin
