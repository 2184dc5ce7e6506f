// JSON strings: whatever bytes a path or a stamp holds, the output parses.
#include <gtest/gtest.h>

#include "cli/json.h"

namespace vesperin::cli {
namespace {

TEST(Json, StringEscapes) {
    const struct {
        std::string in;
        const char* out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\tnl\ncr\r", "\"tab\\u0009nl\\u000acr\\u000d\""},
        {std::string("z\0z", 3), "\"z\\u0000z\""},
        {"\x7f", "\"\\u007f\""},
        {"年😀", "\"年😀\""},
        {"bad\xC4\xEA", "\"bad\\ufffd\\ufffd\""},  // GBK bytes in a native file name
        {"\xE0\x80\xAF", "\"\\ufffd\\ufffd\\ufffd\""},
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"cut\xE5\xB9", "\"cut\\ufffd\\ufffd\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(JsonString(c.in), c.out);
    }
}

TEST(Json, ObjectInOrder) {
    JsonObject o;
    o.Add("s", "x").Add("n", int64_t{-3}).Add("t", true).AddNull("z").Add("l", std::vector<std::string>{"a", "b"});
    o.Add("e", std::vector<std::string>{});
    EXPECT_EQ(o.Text(), "{\"s\": \"x\", \"n\": -3, \"t\": true, \"z\": null, \"l\": [\"a\", \"b\"], \"e\": []}\n");
    EXPECT_EQ(JsonObject().Text(), "{}\n");
}

}  // namespace
}  // namespace vesperin::cli
