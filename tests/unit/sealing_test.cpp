// The builder's sealing: the picker format, the unlock stamp's time part,
// the refusals, and the read-back check of a written file.
#include "seal/sealing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "seal/sealfile.h"

namespace vesperin {
namespace {

DateTime At(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s) {
    return ComposeDateTime(y, mo, d, h, mi, s);
}

struct TimeCase {
    int32_t hour, minute, second;
    const char* text;
};

TEST(SealingStamp, PickedDayThenTheTimeOfDayInShortForms) {
    const TimeCase cases[] = {
        {14, 5, 9, "14时5分9秒"}, {14, 0, 9, "14时0分9秒"}, {14, 5, 0, "14时5分"},
        {14, 0, 0, "14时"},       {0, 0, 0, ""},           {0, 0, 7, "0时0分7秒"},
        {0, 5, 0, "0时5分"},      {23, 59, 59, "23时59分59秒"}, {1, 0, 0, "1时"},
    };
    const struct {
        int32_t y, m, d;
        const char* text;
    } days[] = {{2013, 5, 1, "2013年5月1日"}, {2000, 1, 1, "2000年1月1日"},
                {1899, 12, 29, "1899年12月29日"}, {9999, 12, 31, "9999年12月31日"}};
    for (const TimeCase& c : cases) {
        for (const auto& d : days) {
            SCOPED_TRACE(std::string(d.text) + c.text);
            const DateTime moment = At(d.y, d.m, d.d, c.hour, c.minute, c.second);
            EXPECT_EQ(std::string(UnlockStampFor(moment).c_str()), std::string(d.text) + c.text);
        }
    }
}

TEST(SealingStamp, UtcMomentsGoToTheViewersClock) {
    const struct {
        DateTimeFields utc, viewer;
    } cases[] = {
        // 09:00 in New York (UTC-4 in May) is 13:00 UTC and 21:00 in Beijing.
        {{2027, 5, 1, 13, 0, 0}, {2027, 5, 1, 21, 0, 0}},
        {{2026, 12, 31, 16, 0, 0}, {2027, 1, 1, 0, 0, 0}},
        {{1899, 12, 31, 16, 0, 0}, {1900, 1, 1, 0, 0, 0}},
        {{2012, 2, 28, 23, 59, 59}, {2012, 2, 29, 7, 59, 59}},
    };
    for (const auto& c : cases) {
        const DateTimeFields& u = c.utc;
        const DateTimeFields& v = c.viewer;
        EXPECT_EQ(ViewerClockFromUtc(At(u.year, u.month, u.day, u.hour, u.minute, u.second)),
                  At(v.year, v.month, v.day, v.hour, v.minute, v.second));
    }
}

struct PasswordCase {
    const char* name;
    const char* typed;
    SealRefusal want;
};

TEST(SealingCheck, PasswordsTheHeaderCannotCarry) {
    const char* stamp = "2013年5月1日14时5分9秒";
    const DateTime moment = At(2013, 5, 1, 14, 5, 9);
    const PasswordCase cases[] = {
        {"plain", "Secret", SealRefusal::kNone},
        {"empty", "", SealRefusal::kNone},
        {"blanks only", " 　 ", SealRefusal::kNone},
        {"bar is harmless", "a|b|", SealRefusal::kNone},
        {"three dashes inside", "a---b", SealRefusal::kNone},
        {"leading dash", "-abc", SealRefusal::kNone},
        {"dash then blank inside", "a- b", SealRefusal::kNone},
        {"three percent signs", "%%%", SealRefusal::kNone},
        {"one percent sign", "%", SealRefusal::kNone},
        {"Chinese", "密码", SealRefusal::kNone},
        {"separator", "a----b", SealRefusal::kPasswordHasSeparator},
        {"separator at the start", "----b", SealRefusal::kPasswordHasSeparator},
        {"separator ends it", "a----", SealRefusal::kPasswordHasSeparator},
        {"five dashes", "a-----b", SealRefusal::kPasswordHasSeparator},
        {"dashes only", "----", SealRefusal::kPasswordHasSeparator},
        {"one trailing dash", "abc-", SealRefusal::kPasswordEndsWithDash},
        {"three trailing dashes", "abc---", SealRefusal::kPasswordEndsWithDash},
        {"dash only", "-", SealRefusal::kPasswordEndsWithDash},
        {"dash before trimmed blanks", " abc- 　", SealRefusal::kPasswordEndsWithDash},
        {"mark", "%%", SealRefusal::kPasswordIsNoPasswordMark},
        {"mark with blanks", "  %%  ", SealRefusal::kPasswordIsNoPasswordMark},
        {"mark with full-width blanks", "　%%　", SealRefusal::kPasswordIsNoPasswordMark},
    };
    for (const PasswordCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckSeal(c.typed, stamp, moment), c.want);
    }
}

struct StampCase {
    const char* name;
    const char* stamp;
    DateTime moment;
    SealRefusal want;
};

TEST(SealingCheck, StampMustReadBackAsTheMoment) {
    const StampCase cases[] = {
        {"picked day at the time of sealing", "2013年5月1日14时5分9秒", At(2013, 5, 1, 14, 5, 9), SealRefusal::kNone},
        {"midnight", "2013年5月1日", At(2013, 5, 1, 0, 0, 0), SealRefusal::kNone},
        {"a whole hour", "2013年5月1日14时", At(2013, 5, 1, 14, 0, 0), SealRefusal::kNone},
        {"a day in the past is the caller's business", "2000年2月29日1时", At(2000, 2, 29, 1, 0, 0),
         SealRefusal::kNone},
        {"leading zeros still mean the same moment", "2013年05月01日14时5分9秒", At(2013, 5, 1, 14, 5, 9),
         SealRefusal::kNone},
        {"the earliest date-time is a real date here", "100年1月1日", At(100, 1, 1, 0, 0, 0), SealRefusal::kNone},
        {"weekday after the date", "2026年12月13日星期日14时5分9秒", At(2026, 12, 13, 14, 5, 9),
         SealRefusal::kStampUnreadable},
        {"empty stamp", "", At(2013, 5, 1, 0, 0, 0), SealRefusal::kStampUnreadable},
        {"other day", "2013年5月2日14时5分9秒", At(2013, 5, 1, 14, 5, 9), SealRefusal::kStampUnreadable},
        {"other month", "2013年6月1日14时5分9秒", At(2013, 5, 1, 14, 5, 9), SealRefusal::kStampUnreadable},
        {"other year", "2014年5月1日14时5分9秒", At(2013, 5, 1, 14, 5, 9), SealRefusal::kStampUnreadable},
        {"one second off", "2013年5月1日14时5分9秒", At(2013, 5, 1, 14, 5, 10), SealRefusal::kStampUnreadable},
        {"time part missing", "2013年5月1日", At(2013, 5, 1, 14, 5, 9), SealRefusal::kStampUnreadable},
        {"day and month swapped", "2013年1月5日14时5分9秒", At(2013, 5, 1, 14, 5, 9), SealRefusal::kStampUnreadable},
        {"two-digit year", "13年5月1日14时5分9秒", At(2013, 5, 1, 14, 5, 9), SealRefusal::kStampUnreadable},
    };
    for (const StampCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckSeal("Secret", c.stamp, c.moment), c.want);
    }
}

TEST(SealingCheck, EveryStampTheBuilderMakesPasses) {
    // Whatever moment is picked, its own stamp reads back as it.
    for (int32_t day = -657434; day <= 2958465; day += 997) {
        for (int32_t second : {0, 1, 59, 60, 3599, 3600, 43200, 86399}) {
            const DateTime moment = DateTimeFromSeconds((int64_t{day} - 25569) * 86400 + second);
            ASSERT_EQ(CheckSeal("", UnlockStampFor(moment), moment), SealRefusal::kNone) << day << " " << second;
        }
    }
}

TEST(SealingCheck, PasswordRefusalComesBeforeTheStamp) {
    const DateTime moment = At(2013, 5, 1, 14, 5, 9);
    EXPECT_EQ(CheckSeal("a----b", "", moment), SealRefusal::kPasswordHasSeparator);
    EXPECT_EQ(CheckSeal("a-", "bad", moment), SealRefusal::kPasswordEndsWithDash);
    EXPECT_EQ(CheckSeal("%%", "bad", moment), SealRefusal::kPasswordIsNoPasswordMark);
}

// A stand-in viewer image: binary, with zero bytes and "@" and "#" that
// never form a marker.
std::vector<uint8_t> FakeImage(size_t size) {
    std::vector<uint8_t> image(size);
    uint32_t x = 12345;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        image[i] = static_cast<uint8_t>(x >> 16);
    }
    if (size >= 4) {
        image[0] = 'M';
        image[1] = 'Z';
        image[2] = '@';
        image[3] = 0;
    }
    return image;
}

BytesRef Ref(const std::vector<uint8_t>& v) {
    return BytesRef(v.empty() ? nullptr : v.data(), static_cast<int32_t>(v.size()));
}

std::vector<uint8_t> Seal(const std::vector<uint8_t>& image, const char* typed, const char* stamp,
                          const char* message) {
    const Text header = BuildSealHeader(typed, stamp);
    const ByteSet file = BuildSealedFile(Ref(image), header, message);
    return std::vector<uint8_t>(file.Data(), file.Data() + file.Length());
}

struct GoodCase {
    const char* name;
    const char* typed;
    const char* message;
};

TEST(SealingVerify, AcceptsWhatTheBuilderWrites) {
    const std::vector<uint8_t> image = FakeImage(4096);
    const char* stamp = "2013年5月1日14时5分9秒";
    std::string big;
    for (int i = 0; i < 2000; ++i) big += "第" + std::to_string(i) + "行 line\r\n";
    const GoodCase cases[] = {
        {"password", "Secret", "Dear reader,\r\nthe card is in the drawer."},
        {"blanks around the password", " 　Sec ret　 ", "x"},
        {"no password", "", "信"},
        {"blanks only", "   ", "信"},
        {"bar in the password", "a|b", "m"},
        {"empty message", "Secret", ""},
        {"message beyond 3186 bytes", "Secret", big.c_str()},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = Seal(image, c.typed, stamp, c.message);
        EXPECT_TRUE(VerifySealedFile(Ref(file), Ref(image), c.typed, stamp, c.message));
    }
    // A password that trims to the mark is stored as the mark, so the check
    // agrees (the builder refuses it before writing anyway).
    const std::vector<uint8_t> marked = Seal(image, " %% ", stamp, "m");
    EXPECT_TRUE(VerifySealedFile(Ref(marked), Ref(image), " %% ", stamp, "m"));
    EXPECT_TRUE(VerifySealedFile(Ref(marked), Ref(image), "", stamp, "m"));
    // An empty image is an image too.
    const std::vector<uint8_t> bare = Seal({}, "Secret", stamp, "m");
    EXPECT_TRUE(VerifySealedFile(Ref(bare), BytesRef(), "Secret", stamp, "m"));
}

TEST(SealingVerify, RejectsFilesThatDoNotReadBack) {
    const std::vector<uint8_t> image = FakeImage(4096);
    const char* stamp = "2013年5月1日14时5分9秒";
    const std::vector<uint8_t> good = Seal(image, "Secret", stamp, "the letter");
    ASSERT_TRUE(VerifySealedFile(Ref(good), Ref(image), "Secret", stamp, "the letter"));

    struct Damage {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<Damage> damaged;
    for (size_t at : {size_t{0}, size_t{3}, image.size() / 2, image.size() - 1}) {
        std::vector<uint8_t> f = good;
        f[at] ^= 0x01;
        damaged.push_back({"flipped byte in the image", f});
    }
    {
        std::vector<uint8_t> f = good;
        f[image.size() + 10] ^= 0x01;  // a hex digit of the header cipher
        damaged.push_back({"flipped byte in the header cipher", f});
    }
    {
        std::vector<uint8_t> f = good;
        f[f.size() - 6] ^= 0x01;  // a hex digit of the message cipher
        damaged.push_back({"flipped byte in the message cipher", f});
    }
    for (size_t cut : {size_t{1}, size_t{4}, good.size() - image.size(), good.size() - image.size() + 1,
                       good.size()}) {
        damaged.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.end() - cut)});
    }
    {
        std::vector<uint8_t> f = good;
        f.push_back('x');
        damaged.push_back({"bytes after the payload", f});
    }
    {
        std::vector<uint8_t> f(good.begin(), good.begin() + image.size());
        f.insert(f.end(), {'@', 'A', 'A', 'A', '@', '#', '#', '#'});
        f.insert(f.end(), good.begin() + image.size(), good.end());
        damaged.push_back({"an empty payload in front of the real one", f});
    }
    for (const Damage& d : damaged) {
        SCOPED_TRACE(d.name);
        EXPECT_FALSE(VerifySealedFile(Ref(d.file), Ref(image), "Secret", stamp, "the letter"));
    }

    // The right file, the wrong expectations.
    EXPECT_FALSE(VerifySealedFile(Ref(good), Ref(image), "Secret", stamp, "the letteR"));
    EXPECT_FALSE(VerifySealedFile(Ref(good), Ref(image), "Secret", stamp, "the letter "));
    EXPECT_FALSE(VerifySealedFile(Ref(good), Ref(image), "Secret", stamp, ""));
    EXPECT_FALSE(VerifySealedFile(Ref(good), Ref(image), "secret", stamp, "the letter"));
    EXPECT_FALSE(VerifySealedFile(Ref(good), Ref(image), "", stamp, "the letter"));
    EXPECT_FALSE(VerifySealedFile(Ref(good), Ref(image), "Secret", "2013年5月1日", "the letter"));
    const std::vector<uint8_t> otherImage = FakeImage(4095);
    EXPECT_FALSE(VerifySealedFile(Ref(good), Ref(otherImage), "Secret", stamp, "the letter"));
    EXPECT_FALSE(VerifySealedFile(BytesRef(), Ref(image), "Secret", stamp, "the letter"));
}

TEST(SealingVerify, RejectsWhatTheReaderWouldMisread) {
    const char* stamp = "2013年5月1日14时5分9秒";
    // Passwords the refusals keep out: the reader would recover something else.
    const std::vector<uint8_t> image = FakeImage(512);
    const char* misread[] = {"a----b", "abc-"};
    for (const char* typed : misread) {
        SCOPED_TRACE(typed);
        const std::vector<uint8_t> file = Seal(image, typed, stamp, "m");
        EXPECT_FALSE(VerifySealedFile(Ref(file), Ref(image), typed, stamp, "m"));
    }
    // An image that holds a marker hides the payload from the viewer.
    std::vector<uint8_t> marked = FakeImage(512);
    marked[100] = '@';
    marked[101] = 'A';
    marked[102] = 'A';
    marked[103] = 'A';
    const std::vector<uint8_t> file = Seal(marked, "Secret", stamp, "m");
    EXPECT_FALSE(VerifySealedFile(Ref(file), Ref(marked), "Secret", stamp, "m"));
}

}  // namespace
}  // namespace vesperin
