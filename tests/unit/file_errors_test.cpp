// What a failed write or an unreadable own file tells the user: the cause
// the system reports, in words to act on, and that the old file is whole.
#include "seal/file_errors.h"

#include <gtest/gtest.h>

#include <string>

#include "core_fixture.h"

namespace vesperin {
namespace {

TEST(Messages, CausesTheUserCanActOn) {
    const struct {
        uint32_t code;
        const char* cause;
    } cases[] = {
        {112, "磁盘已满"},                          // ERROR_DISK_FULL
        {39, "磁盘已满"},                           // ERROR_HANDLE_DISK_FULL
        {5, "文件夹是只读的，或没有写入的权限"},    // ERROR_ACCESS_DENIED
        {19, "文件夹是只读的，或没有写入的权限"},   // ERROR_WRITE_PROTECT
        {32, "文件正被其他程序使用"},               // ERROR_SHARING_VIOLATION
        {33, "文件正被其他程序使用"},               // ERROR_LOCK_VIOLATION
        {206, "路径太长"},                          // ERROR_FILENAME_EXCED_RANGE
        {3, "找不到文件或文件夹"},                  // ERROR_PATH_NOT_FOUND
        {kWriteNotVerified, "写入后读回的内容不一致"},
        {1234, "系统错误代码 1234"},
        {0xFFFFFFFFu, "系统错误代码 -1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str(FileErrorCause(c.code)), c.cause) << c.code;
    }
}

TEST(Messages, SayWhatFailedWhyAndThatTheOldFileIsWhole) {
    EXPECT_EQ(Str(SaveFailedMessage(112)),
              "保存失败：无法写入程序同目录内的 data.txt（磁盘已满），原来的文件没有改动。");
    EXPECT_EQ(Str(SealFailedMessage(32)),
              "生成失败：无法写入程序目录下的 已经生成加密文件_请改名.exe（文件正被其他程序使用），"
              "原来的文件没有改动，文件没有生成。");
    EXPECT_EQ(Str(OwnFileUnreadableMessage(5)),
              "无法读取这个加密文件本身（没有读取的权限），所以无法打开。"
              "请把它复制到别的文件夹后再运行。");
    EXPECT_EQ(Str(OwnFileUnreadableMessage(32)),
              "无法读取这个加密文件本身（文件正被其他程序使用），所以无法打开。请把它复制到别的文件夹后再运行。");
}

}  // namespace
}  // namespace vesperin
