#include "platform/ui/busy_loop.h"

#include <exception>
#include <thread>

BusyLoop::BusyLoop(BusyEvents& events, Clock now) : events_(events), now_(std::move(now)) {}

void BusyLoop::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  events_.wake();
}

bool BusyLoop::takeWoken() {
  std::lock_guard lock(mutex_);
  const bool woken = woken_;
  woken_ = false;
  return woken;
}

bool BusyLoop::holdClose() {
  if (!running_) return false;
  if (!closeHeld_) {
    closeHeld_ = true;
    events_.showCloseHeld();
  }
  return true;
}

void BusyLoop::run(const std::function<void()>& work, const std::function<void()>& refresh) {
  {
    std::lock_guard lock(mutex_);
    done_ = false;
    woken_ = false;
  }
  running_ = true;
  closeHeld_ = false;
  // The held close is made however run ends, once handlers may run again.
  struct Running {
    BusyLoop& loop;
    ~Running() {
      loop.running_ = false;
      if (loop.closeHeld_) {
        loop.closeHeld_ = false;
        loop.events_.closeNow();
      }
    }
  } running{*this};

  std::exception_ptr error;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    events_.wake();
  });
  // Nothing below may leave before the worker is joined: a joinable thread's
  // destructor ends the program.
  std::exception_ptr refreshError;
  auto last = now_() - kRefreshInterval;
  for (;;) {
    const bool woken = takeWoken();
    if (const auto now = now_(); woken || now - last >= kRefreshInterval) {
      last = now;
      // A failing refresh is not called again; the work runs to its end.
      if (!refreshError) try {
          refresh();
        } catch (...) {
          refreshError = std::current_exception();
        }
    }
    {
      std::lock_guard lock(mutex_);
      if (done_) break;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now_() - last);
    const auto timeout =
        waited >= kRefreshInterval ? std::chrono::milliseconds(0) : kRefreshInterval - waited;
    try {
      events_.pump(timeout);
    } catch (...) {
      // The back end's pump holds its own handlers' errors; anything else
      // waits for the work like a refresh's.
      if (!refreshError) refreshError = std::current_exception();
    }
  }
  worker.join();
  if (refreshError) std::rethrow_exception(refreshError);
  refresh();
  if (error) std::rethrow_exception(error);
}
