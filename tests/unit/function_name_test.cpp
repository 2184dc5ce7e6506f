/*
 * Checks that ParseFunctionName reads a leading "#" as an ordinal lookup and otherwise gives the
 * name, cut before "@@" only when the first "@" starts that pair.
 */
#include <gtest/gtest.h>

#include "runtime/function_name.h"

namespace vesperin {
namespace {

TEST(FunctionNameTest, OrdinalsAndDecoratedNames) {
    struct Case {
        const char* name;
        bool byOrdinal;
        int32_t ordinal;
        const char* lookup;
    };
    // Ordinals read leading digits and leave the name empty: "#12abc" gives 12 and "#" gives 0.
    // "Name@@8" becomes "Name", while "A@B@@C" stays whole.
    const Case cases[] = {
        {"#12", true, 12, ""},
        {"#12abc", true, 12, ""},  // digits up to the first other byte
        {"#", true, 0, ""},
        {"SetWindowTextA", false, 0, "SetWindowTextA"},
        {"Name@@8", false, 0, "Name"},
        {"A@B@@C", false, 0, "A@B@@C"},  // the first "@" is not followed by another
        {"@@x", false, 0, ""},
        {"Name@", false, 0, "Name@"},
        {"", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FunctionLookup lookup = ParseFunctionName(c.name);
        EXPECT_EQ(lookup.byOrdinal, c.byOrdinal);
        EXPECT_EQ(lookup.ordinal, c.ordinal);
        EXPECT_STREQ(lookup.name.c_str(), c.lookup);
    }
}

}  // namespace
}  // namespace vesperin
