// The clock and the bias over a system's source: one question to the system a
// second per thread, the milliseconds always current.
#include "platform/time/cached_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class CountingSource : public SystemClockSource {
 public:
  Instant now() const override { return {second.load(), millisecond.load()}; }
  DateParts localTime(std::int64_t s) const override {
    ++localTimeCalls;
    return {2024, 3, 5, 9, 5, static_cast<int>(s % 60), 0};
  }
  std::int64_t biasSeconds(std::int64_t s) const override {
    ++biasCalls;
    return s * 60;
  }

  std::atomic<std::int64_t> second{7};
  std::atomic<std::int64_t> millisecond{0};
  mutable std::atomic<int> localTimeCalls{0};
  mutable std::atomic<int> biasCalls{0};
};

TEST(CachedClock, AsksTheLocalTimeOnceASecondAndAddsTheMilliseconds) {
  const auto source = std::make_shared<CountingSource>();
  const auto clock = makeCachedClock(source);
  source->millisecond = 250;
  EXPECT_EQ(clock->Now(), EncodeDateTime({2024, 3, 5, 9, 5, 7, 250}));
  source->millisecond = 999;
  EXPECT_EQ(clock->Now(), EncodeDateTime({2024, 3, 5, 9, 5, 7, 999}));
  EXPECT_EQ(source->localTimeCalls, 1);
  source->second = 8;
  source->millisecond = 1;
  EXPECT_EQ(clock->Now(), EncodeDateTime({2024, 3, 5, 9, 5, 8, 1}));
  EXPECT_EQ(source->localTimeCalls, 2);
}

TEST(CachedClock, TheBiasIsAskedOnceASecond) {
  const auto source = std::make_shared<CountingSource>();
  const auto bias = makeCachedUtcToLocal(source);
  EXPECT_EQ(bias->currentBiasSeconds(), 7 * 60);
  EXPECT_EQ(bias->currentBiasSeconds(), 7 * 60);
  EXPECT_EQ(source->biasCalls, 1);
  source->second = 9;
  EXPECT_EQ(bias->currentBiasSeconds(), 9 * 60);
  EXPECT_EQ(source->biasCalls, 2);
}

// A thread's cache answers for the clock that filled it only: another clock
// over another source, in the same second, asks its own.
TEST(CachedClock, EveryClockAnswersFromItsOwnSource) {
  const auto first = std::make_shared<CountingSource>();
  const auto second = std::make_shared<CountingSource>();
  const auto firstBias = makeCachedUtcToLocal(first);
  const auto secondBias = makeCachedUtcToLocal(second);
  EXPECT_EQ(firstBias->currentBiasSeconds(), 7 * 60);
  EXPECT_EQ(secondBias->currentBiasSeconds(), 7 * 60);
  EXPECT_EQ(first->biasCalls, 1);
  EXPECT_EQ(second->biasCalls, 1);
}

// Each thread keeps its own second, so workers share nothing.
TEST(CachedClock, EveryThreadKeepsItsOwnSecond) {
  const auto source = std::make_shared<CountingSource>();
  const auto clock = makeCachedClock(source);
  clock->Now();
  std::thread other([&clock] { clock->Now(); });
  other.join();
  clock->Now();
  EXPECT_EQ(source->localTimeCalls, 2);
}

}  // namespace
