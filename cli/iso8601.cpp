// ISO 8601 moments in and out, on the core's calendar.
#include "cli/iso8601.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace vesperin::cli {
namespace {

// The core's calendar: the stamps it reads run from the year 100 to 9999.
constexpr int32_t kFirstYear = 100;
constexpr int32_t kLastYear = 9999;
// The zones in use run from UTC-12:00 to UTC+14:00.
constexpr int32_t kLargestOffsetHours = 14;

// Indexed by month - 1; ReadDate reaches it only after the month is checked to lie in 1..12, so
// the index stays within the twelve names.
const char* const kMonthNames[] = {"January", "February", "March", "April", "May", "June", "July",
                                   "August", "September", "October", "November", "December"};

// Both form messages begin with ": " because ParseIsoMoment appends each reason directly after the
// quoted text, as in bad date "2027-5-1": expected YYYY-MM-DD, ...
constexpr char kForm[] =
    ": expected YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS, optionally followed by Z or +HH:MM";
constexpr char kOffsetForm[] = ": expected Z, +HH:MM, +HHMM or +HH";

// A cursor over the text that ParseIsoMoment reads. Peek gives '\0' at the end instead of reading
// past it, Take consumes only on a match, and a failed Digits leaves the position where it was.
// The steps can therefore test and fall through without rewinding.
class Reader {
public:
    explicit Reader(const std::string& s) : s_(s) {}
    bool AtEnd() const { return i_ == s_.size(); }
    char Peek() const { return AtEnd() ? '\0' : s_[i_]; }
    void Skip() { ++i_; }
    std::string Rest() const { return s_.substr(i_); }
    // Exactly `count` decimal digits.
    bool Digits(int count, int32_t* value) {
        int32_t v = 0;
        for (int k = 0; k < count; ++k) {
            // Every digit is checked before the position moves, so "2027-5-01" fails at the
            // month's "5-" with the cursor still on "5". The value can only be 0..99 for two
            // digits, so callers check the upper bounds only.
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
    // Only a reference is held, so the string must outlive the Reader; ParseIsoMoment's text does.
    const std::string& s_;
    size_t i_ = 0;
};

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Each step reads its part of the text or says why it cannot: an empty
// reason means the part was read.

std::string ReadDate(Reader& r, DateTimeFields& f) {
    // The short-circuit order stops at the first piece that is missing, and every such case gets
    // the same form message.
    if (!r.Digits(4, &f.year) || !r.Take('-') || !r.Digits(2, &f.month) || !r.Take('-') || !r.Digits(2, &f.day)) {
        return kForm;
    }
    // The month is checked first because both the kMonthNames lookup and DaysInMonth below need a
    // month in 1..12. The year comes next, so a day is judged only against a month the calendar
    // holds.
    if (f.month < 1 || f.month > 12) return ": there is no month " + std::to_string(f.month);
    if (f.year < kFirstYear || f.year > kLastYear) {
        return ": the year must lie between " + std::to_string(kFirstYear) + " and " + std::to_string(kLastYear);
    }
    const int32_t days = DaysInMonth(f.year, f.month);
    if (f.day < 1 || f.day > days) {
        // The message names the month and its length: for "2027-04-31" it reads ": April 2027 has
        // N days", with N taken from DaysInMonth.
        return ": " + std::string(kMonthNames[f.month - 1]) + " " + std::to_string(f.year) + " has " +
               std::to_string(days) + " days";
    }
    return "";
}

std::string ReadTime(Reader& r, DateTimeFields& f) {
    const char t = r.Peek();
    // This is reached only when text remains after the date. A date followed directly by Z or a
    // sign, as in "2027-05-01+02:00", gets its own message instead of the form.
    if (t != 'T' && t != 't' && t != ' ') {
        if (t == 'Z' || t == 'z' || t == '+' || t == '-') return ": an offset needs a time of day before it";
        return kForm;
    }
    r.Skip();
    if (!r.Digits(2, &f.hour) || !r.Take(':') || !r.Digits(2, &f.minute)) return kForm;
    // Seconds are optional. Without a second colon, f.second keeps the 0 that IsoMoment starts
    // with.
    if (r.Take(':') && !r.Digits(2, &f.second)) return kForm;
    // A fraction is named on its own. Otherwise ".5" would be left over for ReadOffset and
    // reported as a wrong form.
    if (r.Peek() == '.' || r.Peek() == ',') return ": fractions of a second cannot be sealed";
    // Lower bounds need no check, since two digits are never negative. "24:00" is refused here.
    if (f.hour > 23) return ": the hour must lie between 00 and 23";
    if (f.minute > 59) return ": the minute must lie between 00 and 59";
    if (f.second > 59) return ": the second must lie between 00 and 59";
    return "";
}

// The offset after the time; `*badOffset` tells a malformed offset (named on
// its own in the message) from a text of the wrong form.
std::string ReadOffset(Reader& r, int32_t* offsetSeconds, bool* badOffset) {
    *badOffset = false;
    // A Z must end the text. "Zx" gives the form message with badOffset still false, so the error
    // reads as a bad date rather than a bad offset.
    if (r.Take('Z') || r.Take('z')) return r.AtEnd() ? "" : kForm;
    const char sign = r.Peek();
    if (sign != '+' && sign != '-') return kForm;
    r.Skip();
    *badOffset = true;
    int32_t hours = 0, minutes = 0;
    // This accepts +HH, +HH:MM and +HHMM. Take(':') is optional, so "+0530" and "+05:30" both read
    // as 5 hours 30 minutes, which is 19800 seconds.
    if (!r.Digits(2, &hours)) return kOffsetForm;
    if (!r.AtEnd()) {
        r.Take(':');
        if (!r.Digits(2, &minutes) || !r.AtEnd()) return kOffsetForm;
    }
    if (minutes > 59) return ": the minutes must lie between 00 and 59";
    // The limit applies to both signs in minutes: "+14:00" gives 840, which is not over 840, and
    // passes; "+14:01" gives 841 and is refused.
    if (hours * 60 + minutes > kLargestOffsetHours * 60) return ": no time zone is more than 14 hours from UTC";
    *offsetSeconds = (sign == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    return "";
}

}  // namespace

// The moment is built in a local copy, and *out is written only on success. A date alone returns
// hasTime false, with the time fields at their 00:00:00 defaults.
bool ParseIsoMoment(const std::string& text, IsoMoment* out, std::string* error) {
    IsoMoment m;
    Reader r(text);
    std::string why = ReadDate(r, m.fields);
    // ReadTime runs only when text follows the date, so "2027-05-01" ends here as midnight.
    if (why.empty() && !r.AtEnd()) {
        why = ReadTime(r, m.fields);
        m.hasTime = why.empty();
    }
    if (why.empty() && !r.AtEnd()) {
        // The rest is copied before ReadOffset advances the reader, so the message can quote the
        // whole offset as it was given.
        const std::string offset = r.Rest();
        bool badOffset = false;
        why = ReadOffset(r, &m.offsetSeconds, &badOffset);
        m.hasOffset = why.empty();
        // For example, "2027-05-01T09:00+15:00" fails with: bad offset "+15:00" in
        // "2027-05-01T09:00+15:00": no time zone is more than 14 hours from UTC.
        if (!why.empty() && badOffset) {
            *error = "bad offset " + Quoted(offset) + " in " + Quoted(text) + why;
            return false;
        }
    }
    if (!why.empty()) {
        *error = "bad date " + Quoted(text) + why;
        return false;
    }
    *out = m;
    return true;
}

// The offset is printed to whole minutes; seconds are dropped by the division. With zulu false,
// offset 0 prints as "+00:00".
std::string IsoText(const DateTimeFields& t, int32_t offsetSeconds, bool zulu) {
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(t.year),
                          static_cast<int>(t.month), static_cast<int>(t.day), static_cast<int>(t.hour),
                          static_cast<int>(t.minute), static_cast<int>(t.second));
    if (zulu && offsetSeconds == 0) {
        std::snprintf(buffer + n, sizeof buffer - n, "Z");
    } else {
        // The absolute value is taken first, so the quotient and remainder stay non-negative and
        // the sign is printed apart. For -19800: 330 minutes gives "-05:30".
        const int32_t magnitude = std::abs(offsetSeconds) / 60;
        std::snprintf(buffer + n, sizeof buffer - n, "%c%02d:%02d", offsetSeconds < 0 ? '-' : '+',
                      static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
    }
    return buffer;
}

// The offset is added before the fields are taken, so the wall-clock time shown is the zone's. For
// example, utcSeconds 0 with 28800 gives "1970-01-01T08:00:00+08:00".
std::string IsoTextOfSecond(int64_t utcSeconds, int32_t offsetSeconds, bool zulu) {
    return IsoText(FieldsFromSeconds(utcSeconds + offsetSeconds), offsetSeconds, zulu);
}

}  // namespace vesperin::cli
