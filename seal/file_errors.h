// What the programs tell the user when a file cannot be read or written:
// the cause the system reports, in words the user can act on.
#pragma once
#include <cstdint>

#include "runtime/text.h"

namespace vesperin {

// The cause a safe write reports when the bytes read back from its
// temporary file differ from those written (outside the system's codes).
inline constexpr uint32_t kWriteNotVerified = 0x20000001;

// The cause of a system error code: "磁盘已满", "文件正被其他程序使用", ...
Text FileErrorCause(uint32_t systemError);

// "保存失败：无法写入程序同目录内的 data.txt（<cause>），原来的文件没有改动。"
Text SaveFailedMessage(uint32_t systemError);
// "生成失败：无法写入程序目录下的 已经生成加密文件_请改名.exe（<cause>），
// 原来的文件没有改动，文件没有生成。"
Text SealFailedMessage(uint32_t systemError);
// The viewer could not read its own file, so it cannot know what it holds.
Text OwnFileUnreadableMessage(uint32_t systemError);

}  // namespace vesperin
