#include <ctime>

#include "platform/time/cached_clock.h"
#include "platform/time/system_time.h"

namespace {

class PosixClockSource : public SystemClockSource {
 public:
  Instant now() const override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return {now.tv_sec, now.tv_nsec / 1'000'000};
  }

  DateParts localTime(std::int64_t second) const override {
    const auto t = static_cast<time_t>(second);
    tm local{};
    localtime_r(&t, &local);
    DateParts p;
    p.year = local.tm_year + 1900;
    p.month = local.tm_mon + 1;
    p.day = local.tm_mday;
    p.hour = local.tm_hour;
    p.minute = local.tm_min;
    p.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    return p;
  }

  std::int64_t biasSeconds(std::int64_t second) const override {
    const auto t = static_cast<time_t>(second);
    tm local{};
    localtime_r(&t, &local);
    return local.tm_gmtoff;
  }
};

}  // namespace

std::unique_ptr<Clock> makeSystemClock() {
  return makeCachedClock(std::make_shared<PosixClockSource>());
}
std::unique_ptr<UtcToLocal> makeSystemUtcToLocal() {
  return makeCachedUtcToLocal(std::make_shared<PosixClockSource>());
}
