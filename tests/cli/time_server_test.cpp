// The classic clock as `vesperin open` asks it: the viewer's request, and
// which answers give a time.
#include <gtest/gtest.h>

#include <string>

#include "cli/time_server.h"
#include "runtime/datetime.h"

namespace vesperin::cli {
namespace {

WebResponse Headers(int32_t status, const std::string& block) {
    WebResponse r;
    r.answered = true;
    r.status = status;
    r.headerBlock = block;
    return r;
}

TEST(TimeServer, AsksAsTheViewerAsks) {
    WebRequest asked;
    AskTimeServer("http://127.0.0.1:8080", [&](const WebRequest& request) {
        asked = request;
        return Headers(200, "Date: Wed, 31 Dec 2014 20:15:00 GMT\r\n");
    });
    EXPECT_EQ(asked.url, "http://127.0.0.1:8080/123.123");
    ASSERT_EQ(asked.headers.size(), 1u);
    EXPECT_EQ(asked.headers[0].first, "If-Modified-Since");
    EXPECT_EQ(asked.headers[0].second, "0");
    EXPECT_EQ(asked.timeoutMs, 12000);
}

TEST(TimeServer, WhichAnswersGiveATime) {
    WebResponse silent;
    silent.failure = "no answer within 12 s";
    const struct {
        const char* name;
        WebResponse response;
        bool ok;
        DateTimeFields viewerClock;  // the server's GMT plus 8 hours
        const char* failure;
    } cases[] = {
        {"a Date header", Headers(200, "Server: x\r\nDate: Wed, 31 Dec 2014 20:15:00 GMT\r\n"), true,
         {2015, 1, 1, 4, 15, 0}, ""},
        {"a 404 that carries a Date", Headers(404, "Date: Sun, 06 Nov 1994 00:05:09 GMT\r\n"), true,
         {1994, 11, 6, 8, 5, 9}, ""},
        {"no Date header", Headers(200, "Server: x\r\n"), false, {}, "answered 200 without a Date header"},
        {"a Date that is not GMT", Headers(200, "Date: Wed, 31 Dec 2014 20:15:00 +0000\r\n"), false, {},
         "without a Date header"},
        {"no answer", silent, false, {}, "no answer within 12 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ServerTime time = AskTimeServer("http://example.com", [&](const WebRequest&) { return c.response; });
        EXPECT_EQ(time.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(SecondsFromDateTime(time.viewerClock), SecondsFromFields(c.viewerClock));
        } else {
            EXPECT_NE(time.failure.find(c.failure), std::string::npos) << time.failure;
        }
    }
}

}  // namespace
}  // namespace vesperin::cli
