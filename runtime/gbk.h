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

// How the scans over stored texts step: any byte from 0x80 up starts a
// two-byte character, whose second byte is never read as a character of
// its own.
inline constexpr bool IsLeadByte(char c) { return static_cast<uint8_t>(c) >= 0x80; }

}  // namespace vesperin::gbk
