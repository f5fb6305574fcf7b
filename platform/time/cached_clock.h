#pragma once

#include <cstdint>
#include <memory>

#include "platform/time/clock.h"
#include "platform/time/date_time.h"
#include "platform/time/file_time.h"

// What a back end asks its system for. A clean asks for the time and the bias
// per file, from each of its workers; the clock and the bias made from a
// source (below) keep, per thread, what they worked out for the current
// second, so that a call costs one read of the system's time and nothing is
// shared between threads.
class SystemClockSource {
 public:
  struct Instant {
    std::int64_t second;       // the system's count of whole seconds
    std::int64_t millisecond;  // within that second, 0 to 999
  };
  virtual ~SystemClockSource() = default;
  // Callable from several threads at once.
  virtual Instant now() const = 0;
  // The local date and time of a whole second that now() gave; a leap second
  // shows as :59, as the framework's clock never shows :60.
  virtual DateParts localTime(std::int64_t second) const = 0;
  // The bias in force at a second that now() gave, seconds east of UTC.
  virtual std::int64_t biasSeconds(std::int64_t second) const = 0;
};

// The local clock: the source's local time of the current second, with the
// milliseconds in place (the value EncodeDateTime gives with them).
std::unique_ptr<Clock> makeCachedClock(std::shared_ptr<const SystemClockSource> source);
// The bias in force now, asked of the source once a second per thread.
std::unique_ptr<UtcToLocal> makeCachedUtcToLocal(std::shared_ptr<const SystemClockSource> source);
