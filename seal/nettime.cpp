// Reading the server's clock out of the response header block.
#include "seal/nettime.h"

#include <cstring>

#include "runtime/gbk.h"

namespace vesperin {
namespace {

// A run of bytes inside the header block.
struct Piece {
    const char* p;
    int32_t n;
};

// The month names in calendar order, searched in that order; case counts,
// so "APR" is no month.
constexpr char kMonthNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";

// Writes the month's two digits ("01".."12") to `out` and returns 2, or
// returns 0 for no month: the date then fails to convert and the result is
// the earliest date-time plus the shift, which callers take as a time.
int32_t MonthNumber(Piece name, char* out) {
    if (name.n != 3) return 0;
    for (int32_t m = 0; m < 12; ++m) {
        if (std::memcmp(name.p, kMonthNames + 3 * m, 3) == 0) {
            out[0] = static_cast<char>('0' + (m + 1) / 10);
            out[1] = static_cast<char>('0' + (m + 1) % 10);
            return 2;
        }
    }
    return 0;
}

// Piece `index` (1-based) of `text` split at `separator`, found the way a
// split into pieces finds it: the scan steps over the trail byte of a
// double-byte character, a lead byte at the very end stops it, pieces next
// to each other may be empty, and a text ending with the separator has no
// empty last piece. False when there is no such piece.
bool PieceAt(Piece text, const char* separator, int32_t index, Piece* out) {
    const int32_t separatorLength = static_cast<int32_t>(std::strlen(separator));
    int32_t count = 0;
    int32_t start = 0;
    int32_t pos = 0;
    while (text.n - pos >= separatorLength) {
        if (std::memcmp(text.p + pos, separator, separatorLength) == 0) {
            if (++count == index) {
                *out = Piece{text.p + start, pos - start};
                return true;
            }
            pos += separatorLength;
            start = pos;
        } else if (gbk::IsLeadByte(text.p[pos])) {
            if (pos + 1 == text.n) break;
            pos += 2;
        } else {
            ++pos;
        }
    }
    if (start < text.n && ++count == index) {
        *out = Piece{text.p + start, text.n - start};
        return true;
    }
    return false;
}

constexpr NetworkDate kNoDate = {false, 0.0};

}  // namespace

NetworkDate ParseNetworkDate(TextRef headerBlock) {
    // The first "Date: " anywhere counts, not only at a line start; the
    // value ends at the first " GMT" after it.
    const char* date = std::strstr(headerBlock.s, "Date: ");
    if (date == nullptr) return kNoDate;
    date += 6;
    const char* end = std::strstr(date, " GMT");
    if (end == nullptr || end - date < 6) return kNoDate;
    const Piece value{date, static_cast<int32_t>(end - date)};

    // "Thu, 25 Apr 2013 03:41:25": a value that does not split into the
    // pieces needed is a failure.
    Piece rest, day, month, year, clock, hour, minute, second;
    if (!PieceAt(value, ", ", 2, &rest) || !PieceAt(rest, " ", 1, &day) || !PieceAt(rest, " ", 2, &month) ||
        !PieceAt(rest, " ", 3, &year) || !PieceAt(rest, " ", 4, &clock) || !PieceAt(clock, ":", 1, &hour) ||
        !PieceAt(clock, ":", 2, &minute) || !PieceAt(clock, ":", 3, &second)) {
        return kNoDate;
    }

    // Only the hour loses its leading zeros; day, year, minute and second
    // go on as received ("2013/04/5/3/41/25").
    const Text hourNumber = IntegerToText(ToInteger(Text::FromBytes(hour.p, hour.n)));
    char monthNumber[2];
    const Piece parts[] = {year,   {"/", 1}, {monthNumber, MonthNumber(month, monthNumber)},
                           {"/", 1}, day, {"/", 1}, {hourNumber.c_str(), TextLength(hourNumber)},
                           {"/", 1}, minute, {"/", 1}, second};
    int32_t total = 0;
    for (const Piece& part : parts) total += part.n;
    char* assembled = static_cast<char*>(Allocate(total + 1));
    char* w = assembled;
    for (const Piece& part : parts) {
        std::memcpy(w, part.p, part.n);
        w += part.n;
    }
    const Text text = Text::Adopt(assembled);
    return {true, AddHours(TextToDateTime(text), kNetworkTimeShiftHours)};
}

}  // namespace vesperin
