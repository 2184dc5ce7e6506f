// The opening moment as the user writes it: ISO 8601 with or without an
// offset ("2027-05-01T09:00", "2027-05-01 09:00:30", "2027-05-01T09:00+02:00",
// "...Z"); a date alone means midnight.
#pragma once
#include <cstdint>
#include <string>

#include "cli/civil.h"

namespace vesperin::cli {

struct IsoMoment {
    CivilTime fields;
    bool hasTime = false;
    bool hasOffset = false;
    int32_t offsetSeconds = 0;  // east of UTC
};

// False with a one-line reason (naming the text) when the text is no such
// moment; the fields of a parsed moment always name a real date and time.
bool ParseIsoMoment(const std::string& text, IsoMoment* out, std::string* error);

}  // namespace vesperin::cli
