// The Date header of the network time on arbitrary header blocks: no crash,
// a failure always carries the value 0, a success a finite time, and only
// the first "Date: " of a block counts.
//
// Input: the whole input up to its first zero byte is the header block.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "runtime/datetime.h"
#include "seal/nettime.h"

namespace vesperin::fuzz {
namespace {

// The rules the scan follows, written out plainly with pieces of strings:
// split the Date value at ", ", the second piece at " ", the time at ":",
// and assemble year/month/day/hour/minute/second. The scan must agree with
// it on every block.
std::vector<std::string> SplitPieces(const std::string& t, const std::string& separator) {
    std::vector<std::string> pieces;
    size_t start = 0, pos = 0;
    while (t.size() - pos >= separator.size()) {
        if (t.compare(pos, separator.size(), separator) == 0) {
            pieces.push_back(t.substr(start, pos - start));
            pos += separator.size();
            start = pos;
        } else if (static_cast<unsigned char>(t[pos]) >= 0x80) {
            if (pos + 1 == t.size()) break;
            pos += 2;
        } else {
            ++pos;
        }
    }
    if (start < t.size()) pieces.push_back(t.substr(start));
    return pieces;
}

NetworkDate ByTheSplitRules(const std::string& block) {
    const size_t date = block.find("Date: ");
    if (date == std::string::npos) return {false, 0.0};
    const size_t end = block.find(" GMT", date + 6);
    if (end == std::string::npos || end - (date + 6) < 6) return {false, 0.0};
    const std::string value = block.substr(date + 6, end - (date + 6));
    const std::vector<std::string> afterWeekday = SplitPieces(value, ", ");
    if (afterWeekday.size() < 2) return {false, 0.0};
    const std::vector<std::string> fields = SplitPieces(afterWeekday[1], " ");
    if (fields.size() < 4) return {false, 0.0};
    const std::vector<std::string> clock = SplitPieces(fields[3], ":");
    if (clock.size() < 3) return {false, 0.0};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string month;
    for (int m = 0; m < 12 && month.empty(); ++m) {
        if (fields[1] == kMonths[m]) month = (m < 9 ? "0" : "") + std::to_string(m + 1);
    }
    const std::string hour = IntegerToText(ToInteger(clock[0].c_str())).c_str();
    const std::string assembled =
        fields[2] + "/" + month + "/" + fields[0] + "/" + hour + "/" + clock[1] + "/" + clock[2];
    return {true, AddHours(TextToDateTime(assembled.c_str()), 8)};
}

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
    const NetworkDate oracle = ByTheSplitRules(block);
    FUZZ_CHECK(d.ok == oracle.ok);
    FUZZ_CHECK(std::memcmp(&d.value, &oracle.value, sizeof d.value) == 0);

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
