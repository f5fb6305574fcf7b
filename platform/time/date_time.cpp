#include "platform/time/date_time.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/error.h"
#include "platform/time/file_time.h"

namespace {

using namespace std::chrono;

constexpr sys_days kDayZero = sys_days{year{1899} / December / 30};

[[noreturn]] void throwEncodeError() {
  throw EConvertError("Invalid argument to date encode");
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999)
    throwEncodeError();
  const std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
  return static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

TDateTime EncodeDateTime(const DateParts& p) {
  if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12) throwEncodeError();
  const year_month_day ymd{year{p.year}, month{static_cast<unsigned>(p.month)},
                           day{static_cast<unsigned>(p.day)}};
  if (p.day < 1 || !ymd.ok()) throwEncodeError();
  const double dayNumber = static_cast<double>((sys_days{ymd} - kDayZero).count());
  const TDateTime time = EncodeTime(p.hour, p.minute, p.second, p.millisecond);
  return dayNumber >= 0 ? dayNumber + time : dayNumber - time;
}

std::int64_t DateTimeToMilliseconds(TDateTime value) {
  // The whole part is the day number; the fraction is the time of day on both
  // sides of day 0 (-1.25 is day -1 at 06:00).
  const double whole = std::trunc(value);
  const double exactMs = std::fabs(value - whole) * static_cast<double>(kMsPerDay);
  // Rounded half away from zero, as llround does, but inline: a clean converts
  // several dates per file. Both steps are exact for 0 <= exactMs < 2^52.
  auto timeMs = static_cast<std::int64_t>(exactMs);
  if (exactMs - static_cast<double>(timeMs) >= 0.5) ++timeMs;
  return static_cast<std::int64_t>(whole) * kMsPerDay + timeMs;
}

TDateTime MillisecondsToDateTime(std::int64_t ms) {
  const std::int64_t days = floorDiv(ms, kMsPerDay);
  const std::int64_t timeMs = ms - days * kMsPerDay;
  const double time = static_cast<double>(timeMs) / static_cast<double>(kMsPerDay);
  return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

DateParts DecodeDateTime(TDateTime value) {
  const std::int64_t ms = DateTimeToMilliseconds(value);
  const std::int64_t days = floorDiv(ms, kMsPerDay);
  std::int64_t timeMs = ms - days * kMsPerDay;
  const year_month_day ymd{kDayZero + std::chrono::days{days}};
  DateParts p;
  p.year = static_cast<int>(ymd.year());
  p.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  p.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  p.hour = static_cast<int>(timeMs / 3'600'000);
  timeMs %= 3'600'000;
  p.minute = static_cast<int>(timeMs / 60'000);
  timeMs %= 60'000;
  p.second = static_cast<int>(timeMs / 1000);
  p.millisecond = static_cast<int>(timeMs % 1000);
  return p;
}

int DayOf(TDateTime value) {
  return DecodeDateTime(value).day;
}
int HourOf(TDateTime value) {
  return DecodeDateTime(value).hour;
}
int MinuteOf(TDateTime value) {
  return DecodeDateTime(value).minute;
}

std::int64_t DaysBetween(TDateTime a, TDateTime b) {
  return DaysBetweenMilliseconds(DateTimeToMilliseconds(a), DateTimeToMilliseconds(b));
}

std::int64_t DaysBetweenMilliseconds(std::int64_t a, std::int64_t b) {
  const std::int64_t diff = a - b;
  return (diff < 0 ? -diff : diff) / kMsPerDay;
}

std::string FormatIsoDate(TDateTime value) {
  std::string s;
  AppendIsoDateOfMilliseconds(s, DateTimeToMilliseconds(value));
  return s;
}

void AppendIsoDateOfMilliseconds(std::string& out, std::int64_t ms) {
  // The date alone, as DecodeDateTime splits it: a clean writes one per file.
  const year_month_day ymd{kDayZero + std::chrono::days{floorDiv(ms, kMsPerDay)}};
  const int y = static_cast<int>(ymd.year());
  const auto m = static_cast<unsigned>(ymd.month());
  const auto d = static_cast<unsigned>(ymd.day());
  if (y < 0 || y > 9999) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, m, d);
    out.append(buf);
    return;
  }
  // Two digits at a time from a table: one division less per pair.
  static constexpr auto kPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
      pairs[2 * i] = static_cast<char>('0' + i / 10);
      pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
  }();
  const auto pair = [](unsigned n) { return &kPairs[2 * std::size_t{n}]; };
  char text[10] = {0, 0, 0, 0, '-', 0, 0, '-', 0, 0};
  std::memcpy(text, pair(static_cast<unsigned>(y) / 100), 2);
  std::memcpy(text + 2, pair(static_cast<unsigned>(y) % 100), 2);
  std::memcpy(text + 5, pair(m), 2);
  std::memcpy(text + 8, pair(d), 2);
  out.append(text, sizeof text);
}

TDateTime FileTimeToDateTime(FileTime utc, std::int64_t biasSeconds) {
  return MillisecondsToDateTime(FileTimeToMilliseconds(utc, biasSeconds));
}

std::int64_t FileTimeToMilliseconds(FileTime utc, std::int64_t biasSeconds) {
  // Saturates: a time at the end of the range must fail to encode, not wrap.
  FileTime local = 0;
  if (__builtin_mul_overflow(biasSeconds, kFileTimeTicksPerSecond, &local) ||
      __builtin_add_overflow(utc, local, &local))
    throwEncodeError();
  // Milliseconds since 1601-01-01, then since day 0 of TDateTime.
  const std::int64_t msSince1601 = floorDiv(local, 10'000);
  const std::int64_t dayZeroFrom1601 = (kDayZero - sys_days{year{1601} / January / 1}).count();
  const std::int64_t ms = msSince1601 - dayZeroFrom1601 * kMsPerDay;
  // Years 1 to 9999 by their day numbers: no calendar split per file.
  constexpr std::int64_t kFirstDay = (sys_days{year{1} / January / 1} - kDayZero).count();
  constexpr std::int64_t kLastDay = (sys_days{year{9999} / December / 31} - kDayZero).count();
  const std::int64_t days = floorDiv(ms, kMsPerDay);
  if (days < kFirstDay || days > kLastDay) throwEncodeError();
  // Within these years MillisecondsToDateTime and DateTimeToMilliseconds give
  // back every millisecond exactly: the day number needs at most 22 bits, so
  // the time of day keeps its millisecond to far better than half of one.
  return ms;
}
