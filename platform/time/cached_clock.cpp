#include "platform/time/cached_clock.h"

#include <atomic>
#include <utility>

namespace {

// Each clock and bias has its own number, so that one thread's cache never
// answers for another object (a test's source, a clock made again).
std::uint64_t nextOwner() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

struct SecondCache {
  std::uint64_t owner = 0;
  std::int64_t second = 0;
  std::int64_t value = 0;
};

class CachedClock : public Clock {
 public:
  explicit CachedClock(std::shared_ptr<const SystemClockSource> source)
      : source_(std::move(source)) {}

  TDateTime Now() const override {
    thread_local SecondCache cache;
    const SystemClockSource::Instant now = source_->now();
    if (cache.owner != owner_ || cache.second != now.second) {
      cache.value = DateTimeToMilliseconds(EncodeDateTime(source_->localTime(now.second)));
      cache.second = now.second;
      cache.owner = owner_;
    }
    return MillisecondsToDateTime(cache.value + now.millisecond);
  }

 private:
  std::shared_ptr<const SystemClockSource> source_;
  std::uint64_t owner_ = nextOwner();
};

class CachedUtcToLocal : public UtcToLocal {
 public:
  explicit CachedUtcToLocal(std::shared_ptr<const SystemClockSource> source)
      : source_(std::move(source)) {}

  std::int64_t currentBiasSeconds() const override {
    thread_local SecondCache cache;
    const std::int64_t second = source_->now().second;
    if (cache.owner != owner_ || cache.second != second) {
      cache.value = source_->biasSeconds(second);
      cache.second = second;
      cache.owner = owner_;
    }
    return cache.value;
  }

 private:
  std::shared_ptr<const SystemClockSource> source_;
  std::uint64_t owner_ = nextOwner();
};

}  // namespace

std::unique_ptr<Clock> makeCachedClock(std::shared_ptr<const SystemClockSource> source) {
  return std::make_unique<CachedClock>(std::move(source));
}

std::unique_ptr<UtcToLocal> makeCachedUtcToLocal(std::shared_ptr<const SystemClockSource> source) {
  return std::make_unique<CachedUtcToLocal>(std::move(source));
}
