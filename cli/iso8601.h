// The opening moment as the user writes it: ISO 8601 with or without an
// offset ("2027-05-01T09:00", "2027-05-01 09:00:30", "2027-05-01T09:00+02:00",
// "...Z"); a date alone means midnight. And moments written back in that form.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/datetime.h"

namespace vesperin::cli {

struct IsoMoment {
    DateTimeFields fields{1970, 1, 1, 0, 0, 0};
    bool hasTime = false;
    bool hasOffset = false;
    int32_t offsetSeconds = 0;  // east of UTC
};

// False with a one-line reason (naming the text) when the text is no such
// moment; the fields of a parsed moment always name a real date and time.
bool ParseIsoMoment(const std::string& text, IsoMoment* out, std::string* error);

// "2027-05-01T09:00:00" followed by "Z" for offset 0 when zulu is set, else
// "+08:00" / "-05:30".
std::string IsoText(const DateTimeFields& t, int32_t offsetSeconds, bool zulu = false);
// The same for a second since 1970 (UTC) shown at an offset from UTC.
std::string IsoTextOfSecond(int64_t utcSeconds, int32_t offsetSeconds, bool zulu = false);

}  // namespace vesperin::cli
