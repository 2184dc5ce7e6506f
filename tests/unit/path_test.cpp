#include <gtest/gtest.h>

#include "runtime/path.h"

namespace vesperin {
namespace {

struct PathCase {
    const char* path;
    const char* directory;
    const char* fileName;
};

TEST(PathTest, SplitsAtTheLastSeparator) {
    const PathCase cases[] = {
        {"C:\\Tools\\a.exe", "C:\\Tools", "a.exe"},
        {"C:\\a.exe", "C:", "a.exe"},  // drive root: callers append "\\data.txt"
        {"a.exe", "a.exe", "a.exe"},   // no separator: the whole name both ways
        {"\\\\srv\\share\\b.exe", "\\\\srv\\share", "b.exe"},
        // 表 is B1 ED; 昞 is 95 5C, whose trail byte is a backslash.
        {"C:\\表\\a.exe", "C:\\表", "a.exe"},
        {"C:\\\x95\x5C\\a.exe", "C:\\\x95\x5C", "a.exe"},
        {"C:\\dir\\\x95\x5C", "C:\\dir", "\x95\x5C"},
        {"", "", ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(PathDirectory(c.path).c_str(), c.directory);
        EXPECT_STREQ(PathFileName(c.path).c_str(), c.fileName);
    }
}

TEST(PathTest, LeadByteAtTheEndIsNotSkippedPastTheTerminator) {
    EXPECT_EQ(LastPathSeparator("a\\\x95"), 2);
}

}  // namespace
}  // namespace vesperin
