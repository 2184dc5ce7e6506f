// The viewer's decisions: when the stamp is due, what the start does, which
// entries open the seal, and the too-early message.
#include "seal/unlock.h"

#include <gtest/gtest.h>

#include <string>

namespace vesperin {
namespace {

// Builds a DateTime from calendar fields through ComposeDateTime, which keeps the case tables
// short.
DateTime At(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s) {
    return ComposeDateTime(y, mo, d, h, mi, s);
}

// One row: the name shown on failure, the stored stamp text, the current time and whether the
// stamp is due.
struct DueCase {
    const char* name;
    const char* stamp;
    DateTime now;
    bool due;
};

// A stamp is due when now is at or after it, to the second: an equal time is due and one second
// earlier is not.
TEST(UnlockDue, ComparesStampWithNow) {
    // A date alone means 00:00:00; a now of 0.0 lies before 2013, so the stamp stays shut; beyond
    // either bound both sides count as the bound and compare equal; stamps that do not parse count
    // as the earliest, so they are due even one second below it.
    const DueCase cases[] = {
        {"equal to the second", "2013年5月1日14时5分9秒", At(2013, 5, 1, 14, 5, 9), true},
        {"one second early", "2013年5月1日14时5分9秒", At(2013, 5, 1, 14, 5, 8), false},
        {"one second late", "2013年5月1日14时5分9秒", At(2013, 5, 1, 14, 5, 10), true},
        {"date alone means midnight", "2013年5月1日", At(2013, 5, 1, 0, 0, 0), true},
        {"date alone, a second before midnight", "2013年5月1日", At(2013, 4, 30, 23, 59, 59), false},
        {"network failure time 0 keeps a future stamp shut", "2013年5月1日", 0.0, false},
        {"before 1899 on both sides", "1800年1月1日6时", At(1800, 1, 1, 5, 59, 59), false},
        {"before 1899, due", "1800年1月1日6时", At(1800, 1, 1, 6, 0, 0), true},
        // Beyond the latest date-time both sides count as the bound.
        {"stamp after the upper bound", "9999年12月31日12时", kLatestDateTime, true},
        {"now after the upper bound", "9999年12月31日", kLatestDateTime + 10.0, true},
        {"stamp at the lower bound, now below it", "100年1月1日", kEarliestDateTime - 10.0, true},
        // Unparsable stamps are the earliest date-time: always due.
        {"empty stamp", "", 0.0, true},
        {"weekday in the stamp", "2099年5月1日星期五", 0.0, true},
        {"garbage", "-2013年5月1日", kEarliestDateTime, true},
        {"blank before the hour", "2099年5月1日 14时", kEarliestDateTime - 1.0, true},
    };
    for (const DueCase& c : cases) {
        // SCOPED_TRACE adds the case name to any failure in this iteration.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsUnlockDue(c.stamp, c.now), c.due);
    }
}

// One row: the stored password, whether now is due for the fixed stamp, and the expected start
// action.
struct StartCase {
    const char* name;
    const char* storedPassword;
    bool due;
    StartAction want;
};

// The date is checked first, so a stamp that is too early gives kTooEarly whatever the password;
// only a due stamp lets the stored password choose between opening at once and asking.
TEST(UnlockStart, DateFirstThenPassword) {
    const char* stamp = "2013年5月1日14时5分9秒";
    const DateTime dueNow = At(2013, 5, 1, 14, 5, 9);
    const DateTime earlyNow = At(2013, 5, 1, 14, 5, 8);
    // Only the exact text "%%" means no password; "%", "%%%", "%% ", the full-width pair and even
    // the empty text are passwords and ask.
    const StartCase cases[] = {
        {"no-password mark, due", "%%", true, StartAction::kOpenMessage},
        {"no-password mark, too early", "%%", false, StartAction::kTooEarly},
        {"password, due", "abc", true, StartAction::kAskPassword},
        {"password, too early", "abc", false, StartAction::kTooEarly},
        {"empty stored password is a password", "", true, StartAction::kAskPassword},
        {"empty stored password, too early", "", false, StartAction::kTooEarly},
        {"mark is exact: three percent signs", "%%%", true, StartAction::kAskPassword},
        {"mark is exact: one percent sign", "%", true, StartAction::kAskPassword},
        {"mark is exact: with a blank", "%% ", true, StartAction::kAskPassword},
        {"mark is exact: full-width percent", "％％", true, StartAction::kAskPassword},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecideStart(c.storedPassword, stamp, c.due ? dueNow : earlyNow), c.want);
    }
    // A stamp that does not parse is due even without a network time.
    EXPECT_EQ(DecideStart("%%", "bad", 0.0), StartAction::kOpenMessage);
    // An empty stamp is also due at time 0, and a stored "abc" asks for the password.
    EXPECT_EQ(DecideStart("abc", "", 0.0), StartAction::kAskPassword);
}

struct EntryCase {
    const char* name;
    const char* stored;
    const char* entry;
    bool accepted;
};

// The entry is trimmed of ASCII and full-width blanks at both ends and must then equal the stored
// password byte for byte: case and inner blanks count, and a tab is not trimmed.
TEST(UnlockPassword, TrimmedEntryMatchesExactly) {
    // An empty stored password accepts only an empty or all-blank entry, and a stored password is
    // never matched by an empty entry.
    const EntryCase cases[] = {
        {"same", "Secret", "Secret", true},
        {"other case", "Secret", "secret", false},
        {"other case, upper", "Secret", "SECRET", false},
        {"trailing blank trimmed", "Secret", "Secret ", true},
        {"leading blank trimmed", "Secret", " Secret", true},
        {"full-width blanks trimmed", "Secret", "　Secret　", true},
        {"mixed blanks trimmed", "Secret", " 　 Secret 　", true},
        {"inner blank kept", "Sec ret", "Sec ret", true},
        {"inner blank missing", "Sec ret", "Secret", false},
        {"inner blank added", "Secret", "Sec ret", false},
        {"tab is not a blank", "Secret", "Secret\t", false},
        {"prefix only", "Secret", "Secre", false},
        {"longer", "Secret", "Secrets", false},
        {"Chinese password", "密码口令", "  密码口令 ", true},
        {"Chinese password, other", "密码口令", "密码口", false},
        {"empty stored, empty entry", "", "", true},
        {"empty stored, blank entry", "", "   ", true},
        {"empty stored, some entry", "", "x", false},
        {"something stored, empty entry", "x", "", false},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPasswordAccepted(c.stored, c.entry), c.accepted);
    }
}

// The too-early message puts the stamp in exactly as stored, unparsed, even when it is empty or
// malformed.
TEST(UnlockMessage, NamesTheStampAsStored) {
    // The test is compiled with a GBK execution charset, so these literals
    // are the bytes the message box shows; the core writes them as escapes.
    const char* stamps[] = {"2013年5月1日14时5分9秒", "2013年5月1日", "", "-bad----stamp"};
    for (const char* stamp : stamps) {
        SCOPED_TRACE(stamp);
        const Text got = TooEarlyMessage(stamp);
        EXPECT_EQ(std::string(got.c_str()),
                  std::string("主人设定的打开日期为： ") + stamp + " 请耐心等待吧！");
    }
    // Byte for byte: full-width colon and one ASCII blank, one ASCII blank
    // before 请, full-width exclamation mark.
    const Text got = TooEarlyMessage("X");
    // The expected bytes here are written as escapes, the way the core writes them, with "X" in
    // the stamp's place, so this checks that the core's message matches these bytes exactly.
    EXPECT_EQ(std::string(got.c_str()),
              "\xD6\xF7\xC8\xCB\xC9\xE8\xB6\xA8\xB5\xC4\xB4\xF2\xBF\xAA\xC8\xD5\xC6\xDA\xCE\xAA"
              "\xA3\xBA" " X " "\xC7\xEB\xC4\xCD\xD0\xC4\xB5\xC8\xB4\xFD\xB0\xC9\xA3\xA1");
}

}  // namespace
}  // namespace vesperin
