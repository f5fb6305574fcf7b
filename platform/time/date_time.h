#pragma once

#include <cstdint>
#include <string>

// Days since 30 December 1899 with the time of day as fraction, in local time.
// For a day before day 0 the time of day is subtracted (-1.25 is 29 December
// 1899, 06:00), so arithmetic on raw values is wrong across day 0: compare and
// subtract through the helpers below.
using TDateTime = double;

struct DateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

constexpr std::int64_t kMsPerDay = 86'400'000;

// Raises EConvertError "Invalid argument to date encode" when the year is
// outside 1..9999 or any part is out of its range.
TDateTime EncodeDateTime(const DateParts& parts);
// The time of day alone, date part 0.
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
DateParts DecodeDateTime(TDateTime value);

// Milliseconds since 30 December 1899 00:00, the form every comparison goes by.
std::int64_t DateTimeToMilliseconds(TDateTime value);
TDateTime MillisecondsToDateTime(std::int64_t ms);

int DayOf(TDateTime value);
int HourOf(TDateTime value);
int MinuteOf(TDateTime value);
// Whole days between two moments: the absolute difference, truncated.
std::int64_t DaysBetween(TDateTime a, TDateTime b);
// DaysBetween of two moments given by DateTimeToMilliseconds.
std::int64_t DaysBetweenMilliseconds(std::int64_t a, std::int64_t b);

// "yyyy-mm-dd", whatever the regional settings say.
std::string FormatIsoDate(TDateTime value);
// Appends FormatIsoDate of the moment DateTimeToMilliseconds gave as ms to
// out, with no string of its own.
void AppendIsoDateOfMilliseconds(std::string& out, std::int64_t ms);
