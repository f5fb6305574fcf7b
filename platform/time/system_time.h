#pragma once

#include <memory>

#include "platform/time/clock.h"
#include "platform/time/file_time.h"

// The system's wall clock and time zone, from the back end.
std::unique_ptr<Clock> makeSystemClock();
std::unique_ptr<UtcToLocal> makeSystemUtcToLocal();
