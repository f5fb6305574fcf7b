// The busy loop's rules, with a stand-in for the system's events and a clock
// that only the pump moves: when refresh runs, what wakes it, how errors of
// the work and of refresh come out, and the close held until the work ends.
#include "platform/ui/busy_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

// Each pump moves the clock by `step` (or by the whole timeout when step is
// negative), as if the system had kept the thread that long, and runs what
// the test put into the system's queue.
class FakeEvents : public BusyEvents {
 public:
  explicit FakeEvents(std::chrono::milliseconds step) : step_(step) {}

  TimePoint now() const { return TimePoint(std::chrono::milliseconds(clockMs_.load())); }
  void pump(std::chrono::milliseconds timeout) override {
    ++pumps;
    timeouts.push_back(timeout);
    clockMs_ += (step_ < 0ms ? timeout : step_).count();
    if (onPump) onPump();
    // Gives the worker a moment, not a timing the test depends on.
    std::this_thread::sleep_for(100us);
  }
  void wake() override { ++wakes; }
  void showCloseHeld() override {
    ++closesShown;
    log.push_back("close shown");
  }
  void closeNow() override {
    ++closesMade;
    log.push_back("close made");
  }

  std::function<void()> onPump;
  std::atomic<int> pumps = 0;
  std::atomic<int> wakes = 0;
  std::atomic<int> closesShown = 0;
  std::atomic<int> closesMade = 0;
  // Written on the user-interface thread only.
  std::vector<std::chrono::milliseconds> timeouts;
  std::vector<std::string> log;

 private:
  std::chrono::milliseconds step_;
  std::atomic<long long> clockMs_ = 1'000'000;
};

// A flag the work waits on, with a bound so that a fault fails the test
// instead of hanging it.
class Signal {
 public:
  void raise() {
    std::lock_guard lock(mutex_);
    raised_ = true;
    changed_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

struct Rig {
  explicit Rig(std::chrono::milliseconds step)
      : events(step), loop(events, [this] { return events.now(); }) {}
  FakeEvents events;
  BusyLoop loop;
};

TEST(BusyLoop, RefreshesWhileTheWorkRunsAndOnceAfterIt) {
  Rig rig(-1ms);
  Signal enough;
  std::atomic<int> refreshes = 0;
  std::vector<int> order;
  rig.loop.run(
      [&] {
        EXPECT_TRUE(enough.wait()) << "no refresh while the work ran";
        order.push_back(-refreshes);
      },
      [&] {
        if (++refreshes == 3) enough.raise();
      });
  EXPECT_GE(refreshes, 4);
  ASSERT_EQ(order.size(), 1u);
  EXPECT_LT(-order[0], refreshes) << "the last refresh comes after the work";
  EXPECT_FALSE(rig.loop.running());
}

// With the clock moved 30 ms per pump, refresh comes every fourth pump (at
// 0, 120, 240, ... ms): never sooner than the interval, and as soon as it is
// up.
TEST(BusyLoop, RefreshesOncePerIntervalOfTheClock) {
  Rig rig(30ms);
  std::vector<TimePoint> at;
  Signal stop;
  rig.events.onPump = [&] {
    if (rig.events.pumps == 40) stop.raise();
  };
  rig.loop.run([&] { EXPECT_TRUE(stop.wait()); }, [&] { at.push_back(rig.events.now()); });
  ASSERT_GE(at.size(), 10u);
  for (std::size_t i = 1; i + 1 < at.size(); ++i)
    EXPECT_EQ(at[i] - at[i - 1], 120ms) << "refresh " << i;
  // Each wait ends when the next refresh is due.
  for (const auto timeout : rig.events.timeouts) {
    EXPECT_LE(timeout, BusyLoop::kRefreshInterval);
    EXPECT_GT(timeout, 0ms);
  }
}

// A wake refreshes at the next turn, though the clock has not moved.
TEST(BusyLoop, WakeRefreshesWithoutWaitingForTheInterval) {
  Rig rig(0ms);
  std::atomic<int> refreshes = 0;
  Signal refreshed;
  rig.loop.run(
      [&] {
        // The first refresh comes at once; the clock never reaches a second.
        while (refreshes == 0) std::this_thread::yield();
        rig.loop.wake();
        EXPECT_TRUE(refreshed.wait()) << "the wake brought no refresh";
      },
      [&] {
        if (++refreshes == 2) refreshed.raise();
      });
  EXPECT_EQ(refreshes, 3) << "the first, the woken and the last";
  EXPECT_GE(rig.events.wakes, 2) << "the wake and the work's end reached the pump";
}

// A refresh that fails is called no more; the work runs to its end before
// the error is raised, and no last refresh follows.
TEST(BusyLoop, FailingRefreshWaitsForTheWorkAndIsRaised) {
  Rig rig(-1ms);
  Signal failed;
  std::atomic<bool> workEnded = false;
  std::atomic<int> refreshes = 0;
  EXPECT_THROW(rig.loop.run(
                   [&] {
                     EXPECT_TRUE(failed.wait());
                     // Long after the failure, pumps go on, refreshes not.
                     const int pumps = rig.events.pumps;
                     while (rig.events.pumps < pumps + 5) std::this_thread::yield();
                     workEnded = true;
                   },
                   [&] {
                     ++refreshes;
                     failed.raise();
                     throw std::runtime_error("refresh failed");
                   }),
               std::runtime_error);
  EXPECT_TRUE(workEnded);
  EXPECT_EQ(refreshes, 1);
}

struct ErrorCase {
  const char* name;
  bool workFails;
  std::vector<std::string> expected;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class BusyLoopErrors : public ::testing::TestWithParam<ErrorCase> {};

// The work's error comes out after the last refresh, which shows what the
// work did until it failed.
TEST_P(BusyLoopErrors, LastRefreshComesBeforeTheWorksError) {
  const ErrorCase& c = GetParam();
  Rig rig(-1ms);
  std::vector<std::string> order;
  std::atomic<bool> worked = false;
  try {
    rig.loop.run(
        [&] {
          worked = true;
          if (c.workFails) throw std::runtime_error("work failed");
        },
        [&] { order.push_back(worked ? "refresh after" : "refresh before"); });
    order.push_back("returned");
  } catch (const std::runtime_error& e) {
    order.push_back(e.what());
  }
  // Refreshes may come before the work's thread has run at all (under Wine,
  // several): only the order of what follows it counts.
  while (!order.empty() && order.front() == "refresh before") order.erase(order.begin());
  while (order.size() > 2 && order[1] == "refresh after") order.erase(order.begin());
  EXPECT_EQ(order, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, BusyLoopErrors,
    ::testing::Values(ErrorCase{"WorkSucceeds", false, {"refresh after", "returned"}},
                      ErrorCase{"WorkFails", true, {"refresh after", "work failed"}}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// A close during the work is shown at once, once however often it is asked,
// and made after the last refresh; outside the work none is held.
TEST(BusyLoop, CloseDuringTheWorkIsShownThenMadeAfterIt) {
  Rig rig(-1ms);
  EXPECT_FALSE(rig.loop.holdClose()) << "a close outside the work goes through";
  Signal shown;
  rig.events.onPump = [&] {
    if (rig.events.pumps == 2 || rig.events.pumps == 3) {
      EXPECT_TRUE(rig.loop.holdClose());
      shown.raise();
    }
  };
  rig.loop.run(
      [&] {
        EXPECT_TRUE(shown.wait());
        EXPECT_EQ(rig.events.closesShown, 1) << "the close was shown while the work ran";
        EXPECT_EQ(rig.events.closesMade, 0) << "and not made";
      },
      [&] { rig.events.log.push_back("refresh"); });
  ASSERT_GE(rig.events.log.size(), 3u);
  EXPECT_EQ(rig.events.log.back(), "close made");
  EXPECT_EQ(rig.events.log[rig.events.log.size() - 2], "refresh");
  EXPECT_EQ(rig.events.closesShown, 1);
  EXPECT_EQ(rig.events.closesMade, 1);
  EXPECT_FALSE(rig.loop.holdClose());

  // The next run starts with no close held.
  rig.events.onPump = nullptr;
  rig.events.log.clear();
  rig.loop.run([] {}, [] {});
  EXPECT_TRUE(rig.events.log.empty());
}

// A close held while the work fails is still made.
TEST(BusyLoop, CloseIsMadeWhenTheWorkFails) {
  Rig rig(-1ms);
  Signal held;
  rig.events.onPump = [&] {
    rig.loop.holdClose();
    held.raise();
  };
  EXPECT_THROW(rig.loop.run(
                   [&] {
                     EXPECT_TRUE(held.wait());
                     throw std::runtime_error("work failed");
                   },
                   [] {}),
               std::runtime_error);
  ASSERT_FALSE(rig.events.log.empty());
  EXPECT_EQ(rig.events.log.back(), "close made");
}

}  // namespace
