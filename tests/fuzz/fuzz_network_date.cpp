// The Date header of the network time on arbitrary header blocks: no crash,
// a failure always carries the value 0, a success a finite time, and only
// the first "Date: " of a block counts.
//
// Input: the whole input up to its first zero byte is the header block.
#include <cmath>
#include <string>

#include "fuzz_support.h"
#include "runtime/datetime.h"
#include "seal/nettime.h"

namespace vesperin::fuzz {
namespace {

// A well-formed Date header that follows the block on a line of its own.
constexpr char kLaterHeader[] = "\r\nDate: Mon, 01 Jan 2001 00:00:00 GMT\r\n";

void CheckResult(const NetworkDate& d) {
    if (!d.ok) {
        FUZZ_CHECK(d.value == 0.0);
        return;
    }
    FUZZ_CHECK(std::isfinite(d.value));
}

void CheckInput(const uint8_t* data, size_t size) {
    const std::string block = InputBytes(data, size).c_str();
    const NetworkDate d = ParseNetworkDate(block.c_str());
    CheckResult(d);

    // A later Date header changes nothing once the block has a "Date: "
    // with a " GMT" after it; without any "Date: ", the later one counts.
    const std::string extended = block + kLaterHeader;
    const NetworkDate e = ParseNetworkDate(extended.c_str());
    CheckResult(e);
    const size_t date = block.find("Date: ");
    if (date == std::string::npos) {
        FUZZ_CHECK(e.ok && e.value == ComposeDateTime(2001, 1, 1, 8, 0, 0));
    } else if (block.find(" GMT", date + 6) != std::string::npos) {
        FUZZ_CHECK(e.ok == d.ok && e.value == d.value);
    }
}

}  // namespace
}  // namespace vesperin::fuzz

VESPERIN_FUZZ_TARGET(vesperin::fuzz::CheckInput)
