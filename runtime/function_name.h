// How a system function's name is looked up in its module.
#pragma once
#include "runtime/text.h"

namespace vesperin {

struct FunctionLookup {
    bool byOrdinal;   // "#n": look up ordinal n
    int32_t ordinal;
    Text name;        // otherwise this name
};

// "#12" is ordinal 12 (digits read as atoi reads them); "Name@@8" is looked
// up as "Name" (a first "@" followed by a second one cuts there); any other
// name, "A@B@@C" among them, is looked up as it is.
FunctionLookup ParseFunctionName(TextRef name);

}  // namespace vesperin
