// Local time by the Windows time zone settings.
#include <windows.h>

#include "cli/iso8601.h"
#include "cli/local_time.h"

namespace vesperin::cli {
namespace {

constexpr int64_t kUnixEpochInFileTime = 116444736000000000LL;  // 1970-01-01 in 100 ns since 1601
constexpr int64_t kTicksPerSecond = 10000000;

bool SystemTimeFromSeconds(int64_t seconds, SYSTEMTIME* out) {
    const int64_t ticks = seconds * kTicksPerSecond + kUnixEpochInFileTime;
    if (ticks < 0) return false;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
    return FileTimeToSystemTime(&ft, out) != 0;
}

DateTimeFields Fields(const SYSTEMTIME& t) {
    return DateTimeFields{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

}  // namespace

int64_t NowUtcSeconds() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    const int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    return (ticks - kUnixEpochInFileTime) / kTicksPerSecond;
}

bool LocalFromUtc(int64_t utcSeconds, LocalTime* out) {
    SYSTEMTIME utc, local;
    if (!SystemTimeFromSeconds(utcSeconds, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
        return false;
    }
    out->fields = Fields(local);
    out->offsetSeconds = static_cast<int32_t>(SecondsFromFields(out->fields) - utcSeconds);
    out->zone.clear();
    return true;
}

bool UtcFromLocal(const DateTimeFields& wanted, int64_t* utcSeconds, std::string* error) {
    SYSTEMTIME local = {};
    local.wYear = static_cast<WORD>(wanted.year);
    local.wMonth = static_cast<WORD>(wanted.month);
    local.wDay = static_cast<WORD>(wanted.day);
    local.wHour = static_cast<WORD>(wanted.hour);
    local.wMinute = static_cast<WORD>(wanted.minute);
    local.wSecond = static_cast<WORD>(wanted.second);
    SYSTEMTIME utc;
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc)) {
        *error = "the local time zone cannot convert " + IsoText(wanted, 0).substr(0, 19);
        return false;
    }
    const int64_t t = SecondsFromFields(Fields(utc));
    // Of the instants an hour around it, the earliest that reads as the
    // wanted wall-clock time: a time that occurs twice is the first one, and
    // one the clocks skip has none.
    bool found = false;
    for (int64_t candidate : {t - 3600, t, t + 3600}) {
        LocalTime back;
        if (!found && LocalFromUtc(candidate, &back) && back.fields == wanted) {
            *utcSeconds = candidate;
            found = true;
        }
    }
    if (!found) {
        *error = IsoText(wanted, 0).substr(0, 19) +
                 " does not exist in the local time zone (the clocks skip it); give an offset such as +08:00";
    }
    return found;
}

}  // namespace vesperin::cli
