#pragma once

#include "platform/ui/controls.h"

// Message-based ticks on the user-interface thread. At most one tick is pending
// at a time, so after a long handler the missed ticks are not replayed; ticks go
// on while a modal box runs its own loop.
class TTimer : public TComponent {
 public:
  using TComponent::TComponent;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  int Interval() const { return interval_; }
  void SetInterval(int ms);
  // Whether the system's timer runs: an interval of 0 stops the timer, as the
  // framework has it (to a system it may mean a tick whenever it is idle).
  bool Running() const { return enabled_ && interval_ > 0; }

  TNotifyEvent OnTimer;
  // One tick: runs OnTimer at the framework's boundary (the peer calls this).
  void Tick();

 private:
  bool enabled_ = true;
  int interval_ = 1000;
};
