#pragma once

#include "platform/time/date_time.h"

// The local wall clock, injected everywhere "now" is asked for so tests can
// move time instead of sleeping.
class Clock {
 public:
  virtual ~Clock() = default;
  // The current local time, milliseconds included.
  // Callable from several threads at once (a clean's workers ask per file).
  virtual TDateTime Now() const = 0;
};
