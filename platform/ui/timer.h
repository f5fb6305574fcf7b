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

  TNotifyEvent OnTimer;
  // One tick: runs OnTimer at the framework's boundary (the peer calls this).
  void Tick();

 private:
  bool enabled_ = true;
  int interval_ = 1000;
};
