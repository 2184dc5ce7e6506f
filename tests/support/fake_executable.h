// A head shaped like a Windows program, for tests of what reads sealed
// files: "MZ", the PE offset at 0x3C, "PE\0\0", then `fill` bytes.
#pragma once
#include <string>

namespace vesperin {

inline std::string FakeExecutable(char fill) {
    std::string head(0x40, '\0');
    head[0] = 'M';
    head[1] = 'Z';
    head[0x3C] = 0x40;
    return head + std::string("PE\0\0", 4) + std::string(200, fill);
}

}  // namespace vesperin
