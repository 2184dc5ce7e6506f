#include "cli/iso8601.h"

#include <cctype>

namespace vesperin::cli {
namespace {

// The core's calendar: the stamps it reads run from the year 100 to 9999.
constexpr int32_t kFirstYear = 100;
constexpr int32_t kLastYear = 9999;
// The zones in use run from UTC-12:00 to UTC+14:00.
constexpr int32_t kLargestOffsetHours = 14;

const char* const kMonthNames[] = {"January", "February", "March", "April", "May", "June", "July",
                                   "August", "September", "October", "November", "December"};

int32_t DaysIn(int32_t year, int32_t month) {
    static const int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : kDays[month - 1];
}

class Reader {
public:
    explicit Reader(const std::string& s) : s_(s) {}
    bool AtEnd() const { return i_ == s_.size(); }
    char Peek() const { return AtEnd() ? '\0' : s_[i_]; }
    void Skip() { ++i_; }
    size_t Position() const { return i_; }
    std::string Rest() const { return s_.substr(i_); }
    // Exactly `count` decimal digits.
    bool Digits(int count, int32_t* value) {
        int32_t v = 0;
        for (int k = 0; k < count; ++k) {
            if (i_ + k >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_ + k]))) return false;
            v = v * 10 + (s_[i_ + k] - '0');
        }
        i_ += static_cast<size_t>(count);
        *value = v;
        return true;
    }
    bool Take(char c) {
        if (Peek() != c) return false;
        ++i_;
        return true;
    }

private:
    const std::string& s_;
    size_t i_ = 0;
};

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

bool ParseIsoMoment(const std::string& text, IsoMoment* out, std::string* error) {
    const std::string form =
        ": expected YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS, optionally followed by Z or +HH:MM";
    auto fail = [&](const std::string& why) {
        *error = "bad date " + Quoted(text) + why;
        return false;
    };
    IsoMoment m;
    Reader r(text);
    CivilTime& f = m.fields;
    if (!r.Digits(4, &f.year) || !r.Take('-') || !r.Digits(2, &f.month) || !r.Take('-') || !r.Digits(2, &f.day)) {
        return fail(form);
    }
    if (f.month < 1 || f.month > 12) return fail(": there is no month " + std::to_string(f.month));
    if (f.year < kFirstYear || f.year > kLastYear) {
        return fail(": the year must lie between " + std::to_string(kFirstYear) + " and " + std::to_string(kLastYear));
    }
    if (f.day < 1 || f.day > DaysIn(f.year, f.month)) {
        return fail(": " + std::string(kMonthNames[f.month - 1]) + " " + std::to_string(f.year) + " has " +
                    std::to_string(DaysIn(f.year, f.month)) + " days");
    }
    if (r.AtEnd()) {
        *out = m;
        return true;
    }
    const char t = r.Peek();
    if (t != 'T' && t != 't' && t != ' ') {
        if (t == 'Z' || t == 'z' || t == '+' || t == '-') return fail(": an offset needs a time of day before it");
        return fail(form);
    }
    r.Skip();
    if (!r.Digits(2, &f.hour) || !r.Take(':') || !r.Digits(2, &f.minute)) return fail(form);
    if (r.Take(':') && !r.Digits(2, &f.second)) return fail(form);
    if (r.Peek() == '.' || r.Peek() == ',') return fail(": fractions of a second cannot be sealed");
    if (f.hour > 23) return fail(": the hour must lie between 00 and 23");
    if (f.minute > 59) return fail(": the minute must lie between 00 and 59");
    if (f.second > 59) return fail(": the second must lie between 00 and 59");
    m.hasTime = true;

    if (r.AtEnd()) {
        *out = m;
        return true;
    }
    const std::string offset = r.Rest();
    auto badOffset = [&](const std::string& why) {
        *error = "bad offset " + Quoted(offset) + " in " + Quoted(text) + why;
        return false;
    };
    if (r.Take('Z') || r.Take('z')) {
        if (!r.AtEnd()) return fail(form);
        m.hasOffset = true;
        *out = m;
        return true;
    }
    const char sign = r.Peek();
    if (sign != '+' && sign != '-') return fail(form);
    r.Skip();
    int32_t hours = 0, minutes = 0;
    if (!r.Digits(2, &hours)) return badOffset(": expected Z, +HH:MM, +HHMM or +HH");
    if (!r.AtEnd()) {
        r.Take(':');
        if (!r.Digits(2, &minutes) || !r.AtEnd()) return badOffset(": expected Z, +HH:MM, +HHMM or +HH");
    }
    if (minutes > 59) return badOffset(": the minutes must lie between 00 and 59");
    if (hours * 60 + minutes > kLargestOffsetHours * 60) {
        return badOffset(": no time zone is more than 14 hours from UTC");
    }
    m.hasOffset = true;
    m.offsetSeconds = (sign == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    *out = m;
    return true;
}

}  // namespace vesperin::cli
