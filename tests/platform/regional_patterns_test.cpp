// Both systems' date and time patterns shaped into the framework's settings.
#include "platform/locale/regional_patterns.h"

#include <gtest/gtest.h>

#include "platform/time/date_time.h"
#include "tests/support/table_rows.h"

namespace {

using table_rows::operator<<;

struct PatternCase {
  const char* name;
  PatternSyntax syntax;
  const char* shortDate;
  const char* shortTime;
  const char* regionTimeSeparator;  // "" where the system gives none (Qt)
  const char* am;
  const char* shortDateFormat;
  const char* dateSeparator;
  const char* timeSeparator;
  bool hourLeadingZero, twelveHourClock, designatorBeforeTime;
  const char* clock;  // the clock text at 2024-03-05 09:05:07
};

constexpr PatternSyntax Qt = PatternSyntax::Qt;
constexpr PatternSyntax Win32 = PatternSyntax::Win32;

class RegionalPatterns : public ::testing::TestWithParam<PatternCase> {};

TEST_P(RegionalPatterns, BecomeTheFrameworksSettings) {
  const PatternCase& c = GetParam();
  ::RegionalPatterns patterns;
  patterns.syntax = c.syntax;
  patterns.shortDate = c.shortDate;
  patterns.shortTime = c.shortTime;
  patterns.timeSeparator = c.regionTimeSeparator;
  patterns.am = c.am;
  patterns.pm = "PM";
  const FormatSettings fs = formatSettingsFromPatterns(patterns);
  EXPECT_EQ(fs.shortDateFormat, c.shortDateFormat);
  EXPECT_EQ(fs.dateSeparator, c.dateSeparator);
  EXPECT_EQ(fs.timeSeparator, c.timeSeparator);
  EXPECT_EQ(fs.hourLeadingZero, c.hourLeadingZero);
  EXPECT_EQ(fs.twelveHourClock, c.twelveHourClock);
  EXPECT_EQ(fs.designatorBeforeTime, c.designatorBeforeTime);
  EXPECT_EQ(DateTimeToString(EncodeDateTime({2024, 3, 5, 9, 5, 7, 0}), fs), c.clock);
}

const PatternCase kPatterns[] = {
    // What the regions write, in either syntax.
    {"ChinaWin32", Win32, "yyyy/M/d", "H:mm:ss", ":", "上午", "yyyy/m/d", "/", ":", false, false,
     false, "2024/3/5 9:05:07"},
    {"ChinaQt", Qt, "yyyy/M/d", "HH:mm", "", "上午", "yyyy/m/d", "/", ":", true, false, false,
     "2024/3/5 09:05:07"},
    {"UnitedStatesWin32", Win32, "M/d/yyyy", "h:mm:ss tt", ":", "AM", "m/d/yyyy", "/", ":", false,
     true, false, "3/5/2024 9:05:07 AM"},
    {"GermanyWin32", Win32, "dd.MM.yyyy", "HH:mm:ss", ":", "", "dd/mm/yyyy", ".", ":", true, false,
     false, "05.03.2024 09:05:07"},
    {"KoreaWin32", Win32, "yyyy-MM-dd", "tt h:mm:ss", ":", "오전", "yyyy/mm/dd", "-", ":", false,
     true, true, "2024-03-05 오전 9:05:07"},
    {"KoreaQt", Qt, "yy. M. d.", "a h:mm", "", "오전", "yy/m/d.", ". ", ":", false, true, true,
     "24. 3. 5. 오전 9:05:07"},
    {"FinlandQt", Qt, "d.M.yyyy", "H.mm", "", "ap.", "d/m/yyyy", ".", ".", false, false, false,
     "5.3.2024 9.05.07"},
    {"ChineseLiteralsWin32", Win32, "yyyy'年'M'月'd'日'", "H:mm:ss", ":", "", "yyyy/m月d日", "年",
     ":", false, false, false, "2024年3月5日 9:05:07"},
    {"ChineseLiteralsQt", Qt, "yyyy年M月d日", "H:mm", "", "", "yyyy/m月d日", "年", ":", false,
     false, false, "2024年3月5日 9:05:07"},
    {"QuotedLettersWin32", Win32, "d 'de' MMMM", "HH'h'mm", ":", "", "d/mmmm", " de ", ":", true,
     false, false, "5 de March 09:05:07"},
    {"QuotedLiteralQt", Qt, "d.MM.yy 'г'.", "H:mm 'ч'.", "", "", "d/mm/yy г.", ".", ":", false,
     false, false, "5.03.24 г. 9:05:07"},
    {"QuoteInALiteral", Qt, "d/M/yyyy 'o''clock'", "H:mm", "", "", "d/m/yyyy\" o'clock\"", "/", ":",
     false, false, false, "5/3/2024 o'clock 9:05:07"},
    // The designator: Qt's letters give its case; Windows' shows it as the
    // region writes it; "B" is Qt's day period, also as written.
    {"QtDesignatorInCapitals", Qt, "M/d/yy", "h:mm AP", "", "am", "m/d/yy", "/", ":", false, true,
     false, "3/5/24 9:05:07 AM"},
    {"QtDesignatorInSmallLetters", Qt, "M/d/yy", "h:mm a", "", "AM", "m/d/yy", "/", ":", false,
     true, false, "3/5/24 9:05:07 am"},
    {"QtDayPeriodBeforeTheHour", Qt, "yyyy/M/d", "Bh:mm", "", "上午", "yyyy/m/d", "/", ":", false,
     true, true, "2024/3/5 上午 9:05:07"},
    {"Win32DesignatorAsWritten", Win32, "M/d/yyyy", "h:mm:ss tt", ":", "am", "m/d/yyyy", "/", ":",
     false, true, false, "3/5/2024 9:05:07 am"},
    {"TwentyFourHourWithDesignator", Win32, "yyyy/M/d", "tt H:mm", ":", "AM", "yyyy/m/d", "/", ":",
     false, false, false, "2024/3/5 9:05:07"},
    // What is no time separator: a unit, blanks; the region's separator
    // stands in (Qt gives none: ':').
    {"UnitBetweenHoursAndMinutesQt", Qt, "yyyy-MM-dd", "HH 'h' mm", "", "", "yyyy/mm/dd", "-", ":",
     true, false, false, "2024-03-05 09:05:07"},
    {"UnitBetweenHoursAndMinutesWin32", Win32, "yyyy-MM-dd", "HH'h'mm", ".", "", "yyyy/mm/dd", "-",
     ".", true, false, false, "2024-03-05 09.05.07"},
    {"OnlyANarrowBlank", Qt, "d/M/yyyy", "H\u202Fmm", "", "", "d/m/yyyy", "/", ":", false, false,
     false, "5/3/2024 9:05:07"},
    {"FullWidthColon", Qt, "yyyy/M/d", "H：mm", "", "", "yyyy/m/d", "/", "：", false, false, false,
     "2024/3/5 9：05：07"},
    {"QtTimeZoneIsNoDesignator", Qt, "yyyy/M/d", "h:mm t", "", "AM", "yyyy/m/d", "/", ":", false,
     false, false, "2024/3/5 9:05:07"},
    // Fields the short date has no token for go, and with them what joined
    // them to the rest: the same on both systems.
    {"WeekdayFirstWin32", Win32, "dddd, d MMMM yyyy", "H:mm", ":", "", "d/mmmm/yyyy", " ", ":",
     false, false, false, "5 March 2024 9:05:07"},
    {"WeekdayFirstQt", Qt, "dddd, d MMMM yyyy", "H:mm", "", "", "d/mmmm/yyyy", " ", ":", false,
     false, false, "5 March 2024 9:05:07"},
    {"WeekdayFirstUsWin32", Win32, "dddd, MMMM d, yyyy", "h:mm:ss tt", ":", "AM", "mmmm/d, yyyy",
     " ", ":", false, true, false, "March 5, 2024 9:05:07 AM"},
    {"WeekdayInTheMiddleQt", Qt, "d MMMM, dddd, yyyy", "H:mm", "", "", "d/mmmm, yyyy", " ", ":",
     false, false, false, "5 March, 2024 9:05:07"},
    {"WeekdayLastAfterALiteralQt", Qt, "yyyy年M月d日 dddd", "H:mm", "", "", "yyyy/m月d日", "年",
     ":", false, false, false, "2024年3月5日 9:05:07"},
    {"ShortWeekdayInParenthesesWin32", Win32, "yyyy/MM/dd (ddd)", "H:mm", ":", "", "yyyy/mm/dd",
     "/", ":", false, false, false, "2024/03/05 9:05:07"},
    {"EraWin32", Win32, "gg yyyy/M/d", "H:mm", ":", "", "yyyy/m/d", "/", ":", false, false, false,
     "2024/3/5 9:05:07"},
    {"TimeFieldsInTheDateQt", Qt, "d/M/yy HH:mm", "H:mm", "", "", "d/m/yy", "/", ":", false, false,
     false, "5/3/24 9:05:07"},
};

INSTANTIATE_TEST_SUITE_P(Patterns, RegionalPatterns, ::testing::ValuesIn(kPatterns),
                         table_rows::RowName());

// What a system does not give keeps the framework's default.
TEST(RegionalPatternsDefaults, EmptyTextsKeepTheDefaults) {
  const FormatSettings fs = formatSettingsFromPatterns(::RegionalPatterns{});
  const FormatSettings defaults;
  EXPECT_EQ(fs.shortDateFormat, defaults.shortDateFormat);
  EXPECT_EQ(fs.dateSeparator, defaults.dateSeparator);
  EXPECT_EQ(fs.timeSeparator, defaults.timeSeparator);
  EXPECT_EQ(fs.decimalSeparator, defaults.decimalSeparator);
  EXPECT_EQ(fs.longMonthNames, defaults.longMonthNames);
  EXPECT_EQ(fs.hourLeadingZero, defaults.hourLeadingZero);
}

}  // namespace
