// Reading the server's Date header: the cut, the splits, the month table and
// the 8-hour shift, and every way a header block fails to give a time.
#include "seal/nettime.h"

#include <gtest/gtest.h>

#include <string>

#include "core_fixture.h"

namespace vesperin {
namespace {

// Every case must end without a fatal error and give back every block.
using NetTimeTest = BlockBalance;

struct Clock {
    int32_t year, month, day, hour, minute, second;
};

void ExpectTime(const NetworkDate& got, Clock want) {
    ASSERT_TRUE(got.ok);
    const DateTimeFields f = DecomposeDateTime(got.value);
    EXPECT_EQ(f.year, want.year);
    EXPECT_EQ(f.month, want.month);
    EXPECT_EQ(f.day, want.day);
    EXPECT_EQ(f.hour, want.hour);
    EXPECT_EQ(f.minute, want.minute);
    EXPECT_EQ(f.second, want.second);
}

struct TimeCase {
    const char* name;
    const char* block;
    Clock want;
};

const TimeCase kTimes[] = {
    {"eight hours carry into the next year",
     "Content-Type: text/html\r\nDate: Wed, 31 Dec 2014 20:15:00 GMT\r\nServer: x\r\n",
     {2015, 1, 1, 4, 15, 0}},
    {"hour 00 and leading zeros elsewhere", "Date: Sun, 06 Nov 1994 00:05:09 GMT\r\n",
     {1994, 11, 6, 8, 5, 9}},
    {"the usual line", "Date: Thu, 25 Apr 2013 03:41:25 GMT", {2013, 4, 25, 11, 41, 25}},
    {"one-digit day", "Date: Fri, 5 Apr 2013 03:41:25 GMT\r\n", {2013, 4, 5, 11, 41, 25}},
    {"leap day", "Date: Wed, 29 Feb 2012 23:59:59 GMT\r\n", {2012, 3, 1, 7, 59, 59}},
    {"a 404 that carries a Date",
     "HTTP/1.1 404 Not Found\r\nDate: Thu, 25 Apr 2013 03:41:25 GMT\r\nContent-Length: 0\r\n",
     {2013, 4, 25, 11, 41, 25}},
    {"a header whose name ends in Date comes first",
     "X-Backend-Date: Mon, 01 Jan 2001 00:00:00 GMT\r\nDate: Thu, 25 Apr 2013 03:41:25 GMT\r\n",
     {2001, 1, 1, 8, 0, 0}},
    {"a GMT before the Date header is not the end",
     "X-Zone: GMT\r\nDate: Thu, 25 Apr 2013 03:41:25 GMT\r\n", {2013, 4, 25, 11, 41, 25}},
    {"Date without GMT runs on to the next GMT after it",
     "Date: Thu, 25 Apr 2013 03:41:25 +0000\r\nExpires: Mon, 01 Dec 1994 16:00:00 GMT\r\n",
     {2013, 4, 25, 11, 41, 25}},
    {"lower-case date: is passed over for the real one",
     "date: Mon, 01 Jan 2001 00:00:00 GMT\r\nDate: Thu, 25 Apr 2013 03:41:25 GMT\r\n",
     {2013, 4, 25, 11, 41, 25}},
    {"month in other letter case is no month, but no failure either",
     "Date: Thu, 25 APR 2013 03:41:25 GMT\r\n", {100, 1, 1, 8, 0, 0}},
    {"fields that form no date", "Date: Thu, 31 Feb 2013 03:41:25 GMT\r\n", {100, 1, 1, 8, 0, 0}},
    {"hour 24", "Date: Thu, 25 Apr 2013 24:00:00 GMT\r\n", {100, 1, 1, 8, 0, 0}},
};

TEST_F(NetTimeTest, ParsesTheFirstDateValue) {
    for (const TimeCase& c : kTimes) {
        SCOPED_TRACE(c.name);
        ExpectTime(ParseNetworkDate(c.block), c.want);
    }
}

struct FailCase {
    const char* name;
    const char* block;
};

const FailCase kFailures[] = {
    {"empty block", ""},
    {"no Date header", "Content-Type: text/html\r\nServer: x\r\n"},
    {"no GMT after Date", "Date: Thu, 25 Apr 2013 03:41:25 +0000\r\nServer: x\r\n"},
    {"a GMT only before Date", "X-Zone: x GMT\r\nDate: Thu, 25 Apr 2013 03:41:25 +0000\r\n"},
    {"lower-case date only", "date: Thu, 25 Apr 2013 03:41:25 GMT\r\n"},
    {"Date without its blank", "Date:Thu, 25 Apr 2013 03:41:25 GMT\r\n"},
    {"value of 5 bytes", "Date: Thu,  GMT"},
    {"empty value", "Date:  GMT"},
    // 6 bytes and more, but the pieces are not all there: never a fatal error.
    {"no comma-blank", "Date: Thu 25 Apr 2013 03:41:25 GMT"},
    {"comma-blank at the end only", "Date: Thursday,  GMT"},
    {"too few blank-separated pieces", "Date: Thu, 25 Apr 2013 GMT"},
    {"time with no colon", "Date: Thu, 25 Apr 2013 034125 GMT"},
    {"time with one colon", "Date: Thu, 25 Apr 2013 03:41 GMT"},
    {"empty time pieces at the end", "Date: Thu, 25 Apr 2013 03:: GMT"},
    {"six bytes of nothing", "Date: ,,,,,, GMT"},
    // The split steps over a double-byte character, so a lead byte right
    // before the comma swallows it.
    {"lead byte before the comma", "Date: Thu\x81, 25 Apr 2013 03:41:25 GMT"},
};

TEST_F(NetTimeTest, ReportsFailureWithZero) {
    for (const FailCase& c : kFailures) {
        SCOPED_TRACE(c.name);
        const NetworkDate got = ParseNetworkDate(c.block);
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.value, 0.0);
    }
}

TEST_F(NetTimeTest, BinaryBytesNeverFault) {
    // Every byte value but zero, around and inside a Date value.
    std::string noise;
    for (int i = 1; i < 256; ++i) noise.push_back(static_cast<char>(i));
    const std::string blocks[] = {
        noise,
        noise + "Date: " + noise + " GMT",
        "Date: " + noise + ", " + noise + " " + noise + " " + noise + " " + noise + ":" + noise + " GMT",
        "Date: \xFF, \xFE \xFD \xFC \xFB:\xFA:\xF9 GMT",
        "Date: Thu, 25 Apr 2013 03:41:25\x80 GMT",
    };
    for (const std::string& block : blocks) {
        const NetworkDate got = ParseNetworkDate(block.c_str());
        if (!got.ok) {
            EXPECT_EQ(got.value, 0.0);
        }
    }
    // Lead bytes in the weekday do not hide a comma that follows a whole
    // character.
    ExpectTime(ParseNetworkDate("Date: \xD6\xDC\xCB\xC4, 25 Apr 2013 03:41:25 GMT"),
               {2013, 4, 25, 11, 41, 25});
}

TEST_F(NetTimeTest, HugeBlock) {
    std::string block;
    for (int i = 0; i < 100000; ++i) block += "X-Filler: Date GMT, 1 2 3:4:5\r\n";
    const std::string withoutDate = block;
    block += "Date: Wed, 31 Dec 2014 20:15:00 GMT\r\n";
    ExpectTime(ParseNetworkDate(block.c_str()), {2015, 1, 1, 4, 15, 0});

    const NetworkDate none = ParseNetworkDate(withoutDate.c_str());
    EXPECT_FALSE(none.ok);

    // A Date value that runs over megabytes before its GMT: the seconds
    // field carries the rest, the date does not convert, no failure.
    const std::string longValue = "Date: Thu, 25 Apr 2013 03:41:25" + std::string(3000000, 'x') + " GMT";
    ExpectTime(ParseNetworkDate(longValue.c_str()), {100, 1, 1, 8, 0, 0});
}

}  // namespace
}  // namespace vesperin
