#pragma once

#include <functional>
#include <memory>

#include "platform/ui/busy_cursor.h"

class BusyLoop;

namespace qtui {

// The busy loop's work for Qt (see BusyLoop): paints, the window manager's
// events and timer ticks; input waits in the system's queue until the work is
// done, and what else would reach a widget as input is dropped; a close is
// held, the window disabled, until then.
class Busy {
 public:
  Busy();
  ~Busy();
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

  void run(const std::function<void()>& work, const std::function<void()>& refresh);
  void wake();

 private:
  class Events;
  std::unique_ptr<Events> events_;
  std::unique_ptr<BusyLoop> loop_;
};

}  // namespace qtui
