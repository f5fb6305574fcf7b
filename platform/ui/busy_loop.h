#pragma once

#include <chrono>
#include <functional>
#include <mutex>

// Added to the window's caption (and the taskbar button's) while a close
// waits for the clean: the window closes once it is over.
inline constexpr const char* kCloseHeldSuffix = "（删除结束后关闭）";

// What a back end's system does for the busy loop: its events without input.
class BusyEvents {
 public:
  virtual ~BusyEvents() = default;
  // Handles what the system has for the windows, input excepted (paints,
  // timer ticks, what the system sends), then waits until more comes, wake()
  // is called or `timeout` has passed.
  virtual void pump(std::chrono::milliseconds timeout) = 0;
  // From any thread: the pump that waits now returns (or the next one does
  // at once).
  virtual void wake() = 0;
  // A close arrived during the work and waits for it: the window shows that
  // it was taken.
  virtual void showCloseHeld() {}
  // The work is over and handlers may run again: the close, as asked.
  virtual void closeNow() {}
};

// A long job of an event handler, run to its end while the window stays
// alive: work runs on a thread of its own; this (the user-interface) thread
// pumps the system's events and calls refresh every kRefreshInterval, or at
// once after wake(). refresh is never called once it has failed, the work is
// always waited for before anything is raised here, and refresh runs once
// more after the work, before an error of the work is raised. A close asked
// meanwhile is held and made once the work is over.
class BusyLoop {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kRefreshInterval{100};

  explicit BusyLoop(BusyEvents& events, Clock now = &std::chrono::steady_clock::now);
  BusyLoop(const BusyLoop&) = delete;
  BusyLoop& operator=(const BusyLoop&) = delete;

  void run(const std::function<void()>& work, const std::function<void()>& refresh);
  // Whether run is under way: what the system delivers as input is dropped.
  bool running() const { return running_; }
  // From any thread while run is under way: refresh now, not at the next
  // turn (the work has a lot for the window to take).
  void wake();
  // From the user-interface thread, for a close that came while running:
  // true when it is held (then shown at once and made after the work).
  bool holdClose();

 private:
  bool takeWoken();

  BusyEvents& events_;
  Clock now_;
  bool running_ = false;
  bool closeHeld_ = false;
  std::mutex mutex_;
  bool done_ = false;
  bool woken_ = false;
};
