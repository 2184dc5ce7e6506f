#include "runtime/function_name.h"

namespace vesperin {

FunctionLookup ParseFunctionName(TextRef name) {
    if (name.s[0] == '#') return {true, ParseLeadingInteger(name.s + 1), Text()};
    int32_t at = 0;
    while (name.s[at] != '\0' && name.s[at] != '@') ++at;
    if (name.s[at] == '@' && name.s[at + 1] == '@') return {false, 0, TextLeft(name, at)};
    return {false, 0, CopyText(name)};
}

}  // namespace vesperin
