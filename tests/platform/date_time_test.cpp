#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/time/date_time.h"
#include "platform/time/file_time.h"
#include "tests/support/table_rows.h"

namespace {

struct Encoded {
  const char* name;
  DateParts parts;
  TDateTime value;
};

using table_rows::operator<<;

class EncodeDecode : public ::testing::TestWithParam<Encoded> {};

// Before day 0 the time of day is subtracted: -1.25 is 29 December 1899, 06:00.
TEST_P(EncodeDecode, RoundTrips) {
  const Encoded& c = GetParam();
  EXPECT_DOUBLE_EQ(EncodeDateTime(c.parts), c.value);
  const DateParts back = DecodeDateTime(c.value);
  EXPECT_EQ(back.year, c.parts.year);
  EXPECT_EQ(back.month, c.parts.month);
  EXPECT_EQ(back.day, c.parts.day);
  EXPECT_EQ(back.hour, c.parts.hour);
  EXPECT_EQ(back.minute, c.parts.minute);
  EXPECT_EQ(back.second, c.parts.second);
  EXPECT_EQ(back.millisecond, c.parts.millisecond);
}

INSTANTIATE_TEST_SUITE_P(
    Days, EncodeDecode,
    ::testing::Values(
        Encoded{"DayZero", {1899, 12, 30, 0, 0, 0, 0}, 0.0},
        Encoded{"NoonOfDayOne", {1899, 12, 31, 12, 0, 0, 0}, 1.5},
        Encoded{"BeforeDayZeroTimeSubtracted", {1899, 12, 29, 6, 0, 0, 0}, -1.25},
        Encoded{"NoLeapDayIn1900", {1900, 1, 1, 0, 0, 0, 0}, 2.0},
        Encoded{"WorkedExample", {2024, 3, 1, 14, 20, 0, 0}, 45352.0 + (14 * 60 + 20) / 1440.0},
        Encoded{"FirstDayOfTheCalendar", {1, 1, 1, 0, 0, 0, 0}, -693593.0},
        Encoded{"LastMillisecondOfTheCalendar",
                {9999, 12, 31, 23, 59, 59, 999},
                2958465.0 + 86399999.0 / 86400000.0}),
    table_rows::RowName());

TEST(DateTime, EncodeRefusesWhatNoCalendarHas) {
  for (const DateParts& p : {DateParts{0, 1, 1}, DateParts{10000, 1, 1}, DateParts{2023, 2, 29},
                             DateParts{2024, 13, 1}, DateParts{2024, 1, 1, 24}})
    EXPECT_THROW(
        {
          try {
            EncodeDateTime(p);
          } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), "Invalid argument to date encode");
            throw;
          }
        },
        EConvertError);
}

TEST(DateTime, DaysBetweenTruncatesTheAbsoluteDifferenceAcrossDayZero) {
  const TDateTime noon = EncodeDateTime({1900, 1, 2, 12, 0, 0, 0});
  EXPECT_EQ(DaysBetween(noon, EncodeDateTime({1899, 12, 29, 13, 0, 0, 0})), 3);  // 3 d 23 h
  EXPECT_EQ(DaysBetween(EncodeDateTime({1899, 12, 29, 13, 0, 0, 0}), noon), 3);
  EXPECT_EQ(DaysBetween(noon, EncodeDateTime({1900, 1, 1, 12, 0, 0, 1})), 0);
  EXPECT_EQ(DaysBetween(noon, EncodeDateTime({1900, 1, 1, 12, 0, 0, 0})), 1);
}

TEST(DateTime, FileTimeUsesTheGivenBiasAndRefusesYearsOutOfRange) {
  // 2024-03-01 14:20 UTC as a file time.
  const FileTime t = (1709302800LL + kFileTimeUnixEpochSeconds) * kFileTimeTicksPerSecond;
  EXPECT_EQ(FormatIsoDate(FileTimeToDateTime(t, 0)), "2024-03-01");
  EXPECT_EQ(HourOf(FileTimeToDateTime(t, 0)), 14);
  EXPECT_EQ(FormatIsoDate(FileTimeToDateTime(t, 10 * 3600)), "2024-03-02");
  EXPECT_EQ(HourOf(FileTimeToDateTime(t, -8 * 3600)), 6);
  EXPECT_EQ(FormatIsoDate(FileTimeToDateTime(-kFileTimeTicksPerSecond * 86400, 0)), "1600-12-31");
  EXPECT_THROW(FileTimeToDateTime(-kFileTimeTicksPerSecond * 86400 * 600000, 0),
               EConvertError);                                                // before year 1
  EXPECT_THROW(FileTimeToDateTime(std::int64_t{3} << 61, 0), EConvertError);  // far past 9999
}

TEST(DateTime, IsoDateIgnoresRegionalSettings) {
  EXPECT_EQ(FormatIsoDate(EncodeDateTime({5, 7, 9, 0, 0, 0, 0})), "0005-07-09");
}

}  // namespace
