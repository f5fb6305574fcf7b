#include <windows.h>

#include "platform/time/cached_clock.h"
#include "platform/time/system_time.h"

namespace {

constexpr ULONGLONG kTicksPerSecond = 10'000'000;

class Win32ClockSource : public SystemClockSource {
 public:
  // Seconds since 1601, as the system's file times count them.
  Instant now() const override {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return {static_cast<std::int64_t>(ticks / kTicksPerSecond),
            static_cast<std::int64_t>(ticks % kTicksPerSecond / 10'000)};
  }

  // The local time of that whole second, as GetLocalTime would give it.
  DateParts localTime(std::int64_t second) const override {
    FILETIME utc{};
    const ULONGLONG whole = static_cast<ULONGLONG>(second) * kTicksPerSecond;
    utc.dwLowDateTime = static_cast<DWORD>(whole);
    utc.dwHighDateTime = static_cast<DWORD>(whole >> 32);
    SYSTEMTIME utcParts{}, local{};
    if (!FileTimeToSystemTime(&utc, &utcParts) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &utcParts, &local))
      GetLocalTime(&local);
    DateParts p;
    p.year = local.wYear;
    p.month = local.wMonth;
    p.day = local.wDay;
    p.hour = local.wHour;
    p.minute = local.wMinute;
    p.second = local.wSecond;
    return p;
  }

  // Windows' bias is minutes west of UTC; ours is seconds east. The daylight
  // bias counts only while daylight time is in force now.
  std::int64_t biasSeconds(std::int64_t /*second*/) const override {
    TIME_ZONE_INFORMATION tz{};
    const DWORD state = GetTimeZoneInformation(&tz);
    LONG bias = tz.Bias;
    if (state == TIME_ZONE_ID_DAYLIGHT)
      bias += tz.DaylightBias;
    else if (state == TIME_ZONE_ID_STANDARD)
      bias += tz.StandardBias;
    return -static_cast<std::int64_t>(bias) * 60;
  }
};

}  // namespace

std::unique_ptr<Clock> makeSystemClock() {
  return makeCachedClock(std::make_shared<Win32ClockSource>());
}
std::unique_ptr<UtcToLocal> makeSystemUtcToLocal() {
  return makeCachedUtcToLocal(std::make_shared<Win32ClockSource>());
}
