// The clock's date-time text for the regional forms it has to follow.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/locale/format_settings.h"
#include "platform/time/date_time.h"
#include "tests/support/table_rows.h"

namespace {

FormatSettings chinese() {
  FormatSettings fs;  // yyyy/m/d, "/", 24 hours with a leading zero
  fs.timeAMString = "上午";
  fs.timePMString = "下午";
  return fs;
}

FormatSettings finnish() {
  FormatSettings fs;
  fs.shortDateFormat = "d/m/yyyy";
  fs.dateSeparator = ".";
  fs.timeSeparator = ".";
  fs.hourLeadingZero = false;
  return fs;
}

FormatSettings german() {
  FormatSettings fs;
  fs.shortDateFormat = "dd/mm/yy";
  fs.dateSeparator = ".";
  return fs;
}

FormatSettings american() {
  FormatSettings fs;
  fs.shortDateFormat = "m/d/yy";
  fs.hourLeadingZero = false;
  fs.twelveHourClock = true;
  return fs;
}

FormatSettings korean() {
  FormatSettings fs;
  fs.shortDateFormat = "yy/m/d.";
  fs.dateSeparator = ". ";
  fs.hourLeadingZero = false;
  fs.twelveHourClock = true;
  fs.designatorBeforeTime = true;
  fs.timeAMString = "오전";
  fs.timePMString = "오후";
  return fs;
}

FormatSettings kannada() {
  FormatSettings fs = american();
  fs.shortDateFormat = "d/m/yy";
  fs.hourLeadingZero = true;
  return fs;
}

FormatSettings noDesignators() {
  FormatSettings fs = american();
  fs.timeAMString.clear();
  fs.timePMString.clear();
  return fs;
}

FormatSettings bulgarian() {
  FormatSettings fs;
  fs.shortDateFormat = "d/mm/yy г.";
  fs.dateSeparator = ".";
  return fs;
}

FormatSettings monthNames() {
  FormatSettings fs;
  fs.shortDateFormat = "d/mmm/yyyy";
  fs.dateSeparator = " ";
  return fs;
}

FormatSettings quoted() {
  FormatSettings fs;
  fs.shortDateFormat = "'day' d \"of\" mmmm', 'yyyy 'unclosed";
  return fs;
}

FormatSettings yearForms() {
  FormatSettings fs;
  fs.shortDateFormat = "y|yy|yyy|yyyy|m|mm|d|dd|//";
  fs.dateSeparator = "-";
  return fs;
}

struct ClockCase {
  const char* name;
  FormatSettings (*settings)();
  DateParts when;
  const char* text;
};

using table_rows::operator<<;

class ClockText : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockText, MatchesTheRegionalForm) {
  const ClockCase& c = GetParam();
  EXPECT_EQ(DateTimeToString(EncodeDateTime(c.when), c.settings()), c.text);
}

const ClockCase kCases[] = {
    {"ChineseMorning", chinese, {2024, 3, 5, 9, 5, 7, 0}, "2024/3/5 09:05:07"},
    {"ChineseAfternoon", chinese, {2024, 11, 25, 14, 5, 7, 0}, "2024/11/25 14:05:07"},
    {"TwentyFourHoursNoLeadingZero", finnish, {2024, 3, 5, 9, 5, 7, 0}, "5.3.2024 9.05.07"},
    {"TwentyFourHoursNoLeadingZeroAfternoon",
     finnish,
     {2024, 3, 5, 23, 59, 59, 999},
     "5.3.2024 23.59.59"},
    {"German", german, {2024, 3, 5, 0, 0, 1, 0}, "05.03.24 00:00:01"},
    {"TwelveHourDesignatorAfter", american, {2024, 3, 5, 9, 5, 7, 0}, "3/5/24 9:05:07 AM"},
    {"TwelveHourAfternoon", american, {2024, 3, 5, 14, 5, 7, 0}, "3/5/24 2:05:07 PM"},
    {"TwelveHourNoon", american, {2024, 3, 5, 12, 0, 0, 0}, "3/5/24 12:00:00 PM"},
    {"TwelveHourAfterMidnight", american, {2024, 3, 5, 0, 30, 0, 0}, "3/5/24 12:30:00 AM"},
    {"TwelveHourBeforeMidnight", american, {2024, 3, 5, 23, 59, 59, 0}, "3/5/24 11:59:59 PM"},
    {"TwelveHourDesignatorBefore", korean, {2024, 3, 5, 14, 5, 7, 0}, "24. 3. 5. 오후 2:05:07"},
    {"TwelveHourDesignatorBeforeMorning",
     korean,
     {2024, 3, 5, 0, 0, 1, 0},
     "24. 3. 5. 오전 12:00:01"},
    {"TwelveHourLeadingZero", kannada, {2024, 3, 5, 9, 5, 7, 0}, "5/3/24 09:05:07 AM"},
    {"TwelveHourWithoutDesignators", noDesignators, {2024, 3, 5, 14, 5, 7, 0}, "3/5/24 2:05:07"},
    // The first second of a day: the date alone, whatever the milliseconds.
    {"MidnightShowsTheDateAlone", chinese, {2024, 3, 5, 0, 0, 0, 0}, "2024/3/5"},
    {"MidnightMillisecondsDoNotCount", chinese, {2024, 3, 5, 0, 0, 0, 999}, "2024/3/5"},
    {"MidnightTwelveHour", korean, {2024, 3, 6, 0, 0, 0, 500}, "24. 3. 6."},
    {"OneSecondAfterMidnight", chinese, {2024, 3, 6, 0, 0, 1, 0}, "2024/3/6 00:00:01"},
    {"LiteralTextAfterTheDate", bulgarian, {2024, 3, 5, 8, 0, 0, 0}, "5.03.24 г. 08:00:00"},
    {"ShortMonthName", monthNames, {2024, 3, 5, 8, 0, 0, 0}, "5 Mar 2024 08:00:00"},
    {"QuotedTextAndLongMonthName",
     quoted,
     {2024, 9, 5, 0, 0, 0, 0},
     "day 5 of September, 2024 unclosed"},
    {"YearMonthAndDayForms", yearForms, {2007, 3, 5, 0, 0, 0, 0}, "07|07|2007|2007|3|03|5|05|--"},
    {"FourDigitYearKeepsItsZeros",
     yearForms,
     {99, 12, 31, 0, 0, 0, 0},
     "99|99|0099|0099|12|12|31|31|--"},
    {"BeforeDayZero", chinese, {1899, 12, 29, 6, 0, 0, 0}, "1899/12/29 06:00:00"},
};

INSTANTIATE_TEST_SUITE_P(Clock, ClockText, ::testing::ValuesIn(kCases), table_rows::RowName());

}  // namespace
