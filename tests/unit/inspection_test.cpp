// What the core knows of a sealed file's written form, part by part: the
// head of a Windows program and the cipher's written form. (The whole
// findings are checked through `vesperin inspect`, tests/cli/inspect_test.cpp.)
#include "seal/inspection.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/byte_views.h"
#include "tests/support/fake_executable.h"

namespace vesperin {
namespace {

TEST(InspectParts, ExecutableHeads) {
    std::string exe = FakeExecutable('x');
    EXPECT_TRUE(IsWindowsExecutable(Bytes(exe)));
    std::string beyond = exe;
    beyond[0x3C] = static_cast<char>(0xF0);
    beyond[0x3D] = 0x7F;
    EXPECT_FALSE(IsWindowsExecutable(Bytes(beyond))) << "PE offset past the head";
    EXPECT_FALSE(IsWindowsExecutable(Bytes(exe.substr(0, 0x43)))) << "PE signature cut";
    EXPECT_FALSE(IsWindowsExecutable(Bytes("MZ"))) << "shorter than a DOS header";
    std::string noPe = exe;
    noPe[0x41] = 'X';
    EXPECT_FALSE(IsWindowsExecutable(Bytes(noPe)));
}

TEST(InspectParts, WrittenCipherForm) {
    EXPECT_TRUE(IsWrittenCipher(Bytes("0000")));
    EXPECT_TRUE(IsWrittenCipher(Bytes("1A00FF00")));
    EXPECT_FALSE(IsWrittenCipher(Bytes("1A0")));
    EXPECT_FALSE(IsWrittenCipher(Bytes("1A00F")));
    EXPECT_FALSE(IsWrittenCipher(Bytes("1A00ff")));
    EXPECT_FALSE(IsWrittenCipher(Bytes("1A00@B")));
}

}  // namespace
}  // namespace vesperin
