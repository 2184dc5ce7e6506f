// GBK byte sequences the portable core needs. They are written as escapes so
// that the core means the same bytes whichever compiler builds it (the
// fuzzers are built with clang, which has no GBK execution character set).
// The program sources, compiled with -fexec-charset=GBK, write the
// characters themselves; a unit test checks both agree.
#pragma once

#include <cstdint>

namespace vesperin::gbk {

inline constexpr char kYear[] = "\xC4\xEA";            // 年
inline constexpr char kMonth[] = "\xD4\xC2";           // 月
inline constexpr char kDay[] = "\xC8\xD5";             // 日
inline constexpr char kHour[] = "\xCA\xB1";            // 时
inline constexpr char kMinute[] = "\xB7\xD6";          // 分
inline constexpr char kSecond[] = "\xC3\xEB";          // 秒
inline constexpr char kFullWidthBlank[] = "\xA1\xA1";  // full-width blank U+3000

// The one lead-byte rule of the system, the one the scans over stored
// texts step by: any byte from 0x80 up starts a two-byte character, whose
// second byte is never read as a character of its own. Code page 936
// itself reads 0x80 alone (the euro sign) and 0xFF alone; where a program
// must count or convert characters as the code page does, it asks the
// conversion (the command line's cli/codepage.h, the Win32 layer's
// ToWideForDisplay), never a second constant. The scans look only for ASCII
// markers and separators, which never stand behind 0x80 or 0xFF in what the
// programs write.
inline constexpr bool IsLeadByte(char c) { return static_cast<uint8_t>(c) >= 0x80; }

}  // namespace vesperin::gbk
