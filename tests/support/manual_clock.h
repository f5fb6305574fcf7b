#pragma once

#include <cstdint>

#include "platform/time/clock.h"

// A clock that stands still until a test moves it.
class ManualClock : public Clock {
 public:
  explicit ManualClock(TDateTime now = 0) : now_(now) {}
  TDateTime Now() const override { return now_; }
  void set(TDateTime now) { now_ = now; }
  void advanceMilliseconds(std::int64_t ms) {
    now_ = MillisecondsToDateTime(DateTimeToMilliseconds(now_) + ms);
  }

 private:
  TDateTime now_;
};
