#include <ctime>

#include "platform/time/system_time.h"

namespace {

class PosixClock : public Clock {
 public:
  TDateTime Now() const override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != second_) {
      tm local{};
      localtime_r(&now.tv_sec, &local);
      DateParts p;
      p.year = local.tm_year + 1900;
      p.month = local.tm_mon + 1;
      p.day = local.tm_mday;
      p.hour = local.tm_hour;
      p.minute = local.tm_min;
      // A leap second shows as :60; the framework's clock never does.
      p.second = local.tm_sec > 59 ? 59 : local.tm_sec;
      secondMs_ = DateTimeToMilliseconds(EncodeDateTime(p));
      second_ = now.tv_sec;
    }
    // The same value EncodeDateTime gives with the milliseconds in place.
    return MillisecondsToDateTime(secondMs_ + now.tv_nsec / 1'000'000);
  }

 private:
  // The current second, encoded: a clean asks for the time per file. Not for
  // use from several threads at once; the program has one.
  mutable time_t second_ = -1;
  mutable std::int64_t secondMs_ = 0;
};

class PosixUtcToLocal : public UtcToLocal {
 public:
  std::int64_t currentBiasSeconds() const override {
    const time_t now = time(nullptr);
    if (now != second_) {
      tm local{};
      localtime_r(&now, &local);
      bias_ = local.tm_gmtoff;
      second_ = now;
    }
    return bias_;
  }

 private:
  // The offset of the current second: a clean asks for it per file.
  mutable time_t second_ = -1;
  mutable std::int64_t bias_ = 0;
};

}  // namespace

std::unique_ptr<Clock> makeSystemClock() {
  return std::make_unique<PosixClock>();
}
std::unique_ptr<UtcToLocal> makeSystemUtcToLocal() {
  return std::make_unique<PosixUtcToLocal>();
}
