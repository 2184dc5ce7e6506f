// Reading the server's clock out of the response header block.
#include "seal/nettime.h"

#include "seal/sealfile.h"

namespace vesperin {
namespace {

struct MonthRow {
    const char* name;
    const char* number;
};

// Searched top to bottom, case counts: "APR" is no month.
constexpr MonthRow kMonths[] = {
    {"Jan", "01"}, {"Feb", "02"}, {"Mar", "03"}, {"Apr", "04"},
    {"May", "05"}, {"Jun", "06"}, {"Jul", "07"}, {"Aug", "08"},
    {"Sep", "09"}, {"Oct", "10"}, {"Nov", "11"}, {"Dec", "12"},
};

// The month text, or empty: the date then fails to convert and the result
// is the earliest date-time plus the shift, which callers take as a time.
TextRef MonthNumber(TextRef name) {
    for (const MonthRow& row : kMonths) {
        if (CompareTexts(name, row.name) == 0) return row.number;
    }
    return "";
}

constexpr NetworkDate kNoDate = {false, 0.0};

}  // namespace

NetworkDate ParseNetworkDate(TextRef headerBlock) {
    // The first "Date: " anywhere counts, not only at a line start; the
    // value ends at the first " GMT" after it.
    const ByteSet cut = CutBetween(TextBytes(headerBlock), TextBytes("Date: "), TextBytes(" GMT"));
    const Text value = BytesToText(cut);
    if (TextLength(value) < 6) return kNoDate;

    // "Thu, 25 Apr 2013 03:41:25": every split is checked before its pieces
    // are used, so a value that does not split is a failure, never an index
    // out of range.
    const TextArray afterWeekday = SplitText(value, ", ");
    if (ElementCount(afterWeekday) < 2) return kNoDate;
    const TextArray fields = SplitText(Element(afterWeekday, 2), " ");
    if (ElementCount(fields) < 4) return kNoDate;
    const TextArray clock = SplitText(Element(fields, 4), ":");
    if (ElementCount(clock) < 3) return kNoDate;

    // Only the hour loses its leading zeros; day, year, minute and second
    // go on as received ("2013/04/5/3/41/25").
    const Text hour = IntegerToText(ToInteger(Element(clock, 1)));
    const TextRef parts[] = {
        Element(fields, 3), "/", MonthNumber(Element(fields, 2)), "/", Element(fields, 1), "/",
        hour, "/", Element(clock, 2), "/", Element(clock, 3),
    };
    const Text assembled = JoinTexts(parts, static_cast<int32_t>(sizeof parts / sizeof parts[0]));
    return {true, AddHours(TextToDateTime(assembled), kNetworkTimeShiftHours)};
}

}  // namespace vesperin
