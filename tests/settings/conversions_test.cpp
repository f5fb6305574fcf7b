#include "settings/conversions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "platform/error.h"
#include "tests/support/table_rows.h"

namespace settings {
namespace {

// --- text to integer ---------------------------------------------------------

struct IntCase {
  const char* name;
  const char* text;
  std::optional<int> expected;  // nullopt: refused
};

// Failures name the row, not its bytes.
using table_rows::operator<<;

class StrToIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntTest, Converts) {
  const IntCase& c = GetParam();
  if (c.expected) {
    EXPECT_EQ(StrToInt(c.text), *c.expected);
    return;
  }
  try {
    StrToInt(c.text);
    ADD_FAILURE() << "accepted [" << c.text << "]";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'" + std::string(c.text) + "' is not a valid integer value");
  }
}

constexpr std::nullopt_t kRefused = std::nullopt;

const IntCase kIntCases[] = {
    {"Zero", "0", 0},
    {"Digit", "7", 7},
    {"Plus", "+7", 7},
    {"Minus", "-7", -7},
    {"MinusZero", "-0", 0},
    {"LeadingZeros", "007", 7},
    {"LeadingSpaces", "   12", 12},
    {"SpacesBeforeSign", "  -12", -12},
    {"Max", "2147483647", 2147483647},
    {"PlusMax", "+2147483647", 2147483647},
    {"Min", "-2147483648", INT32_MIN},
    {"OnePastMax", "2147483648", kRefused},
    {"OnePastMin", "-2147483649", kRefused},
    {"FarTooLong", "99999999999999999999999", kRefused},
    {"LongWithLeadingZeros", "000000000000002147483647", 2147483647},
    {"Dollar", "$10", 16},
    {"LowerX", "x10", 16},
    {"UpperX", "X1f", 31},
    {"ZeroLowerX", "0x1F", 31},
    {"ZeroUpperX", "0XaB", 171},
    {"HexMixedCase", "$aBcDeF", 0xABCDEF},
    {"EightFIsMinusOne", "$FFFFFFFF", -1},
    {"EightFAfterZeroX", "0xffffffff", -1},
    {"HexHighBit", "$80000000", INT32_MIN},
    {"HexMax", "$7FFFFFFF", 2147483647},
    {"MinusDollar", "-$10", -16},
    {"MinusZeroX", "-0x10", -16},
    {"PlusDollar", "+$10", 16},
    {"MinusEightF", "-$FFFFFFFF", 1},
    {"MinusHighBit", "-$80000000", INT32_MIN},
    {"HexLeadingZerosFit", "$000000000010", 16},
    {"HexNineDigits", "$100000000", kRefused},
    {"HexFarTooLong", "0xFFFFFFFFFFFFFFFFF", kRefused},
    {"Empty", "", kRefused},
    {"SpacesOnly", "   ", kRefused},
    {"LonePlus", "+", kRefused},
    {"LoneMinus", "-", kRefused},
    {"LoneDollar", "$", kRefused},
    {"LoneX", "x", kRefused},
    {"LoneZeroX", "0x", kRefused},
    {"MinusLonePrefix", "-$", kRefused},
    {"TrailingSpace", "12 ", kRefused},
    {"HexTrailingSpace", "$1F ", kRefused},
    {"TrailingLetter", "12a", kRefused},
    {"LeadingTab", "\t12", kRefused},
    {"SpaceInside", "1 2", kRefused},
    {"SpaceAfterSign", "- 5", kRefused},
    {"SpaceAfterPrefix", "$ 10", kRefused},
    {"TwoSigns", "+-5", kRefused},
    {"SignAfterPrefix", "$-5", kRefused},
    {"NotHexDigit", "$1G", kRefused},
    {"DecimalPoint", "1.5", kRefused},
    {"DoubleZeroX", "00x5", kRefused},
    {"FullWidthDigit", "１", kRefused},
};

INSTANTIATE_TEST_SUITE_P(Rules, StrToIntTest, ::testing::ValuesIn(kIntCases),
                         table_rows::RowName());

TEST(ClampDateTypeTest, ClampsIntoTheRadioGroup) {
  const std::pair<int, int> cases[] = {{0, 0},   {1, 1},   {2, 1},         {7, 1},         {-1, -1},
                                       {-2, -1}, {-5, -1}, {INT32_MAX, 1}, {INT32_MIN, -1}};
  for (const auto& [value, index] : cases) EXPECT_EQ(ClampDateType(value), index) << value;
}

// --- text to time ------------------------------------------------------------

FormatSettings english() {
  return {};
}

FormatSettings chinese() {
  FormatSettings fs;
  fs.timeAMString = "上午";
  fs.timePMString = "下午";
  return fs;
}

// Dots between the parts, a comma before the milliseconds.
FormatSettings dotted() {
  FormatSettings fs;
  fs.timeSeparator = ".";
  fs.decimalSeparator = ",";
  return fs;
}

// A locale with no designators at all.
FormatSettings noDesignators() {
  FormatSettings fs;
  fs.timeAMString.clear();
  fs.timePMString.clear();
  return fs;
}

FormatSettings greek() {
  FormatSettings fs;
  fs.timeAMString = "πμ";
  fs.timePMString = "μμ";
  return fs;
}

// A locale whose separators are missing.
FormatSettings noSeparators() {
  FormatSettings fs;
  fs.timeSeparator.clear();
  fs.decimalSeparator.clear();
  return fs;
}

struct TimeCase {
  const char* name;
  const char* text;
  FormatSettings (*locale)();
  std::optional<std::int64_t> ms;  // milliseconds since midnight; nullopt: refused
};

constexpr std::int64_t at(int h, int m, int s = 0, int ms = 0) {
  return ((h * 60LL + m) * 60 + s) * 1000 + ms;
}

class StrToTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(StrToTimeTest, Converts) {
  const TimeCase& c = GetParam();
  if (c.ms) {
    const TDateTime t = StrToTime(c.text, c.locale());
    EXPECT_EQ(t, static_cast<double>(*c.ms) / static_cast<double>(kMsPerDay));
    return;
  }
  try {
    StrToTime(c.text, c.locale());
    ADD_FAILURE() << "accepted [" << c.text << "]";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'" + std::string(c.text) + "' is not a valid time");
  }
}

const TimeCase kTimeCases[] = {
    // The examples of the settings file's format.
    {"HourOnly", "8", english, at(8, 0)},
    {"HourMinute", "18:30", english, at(18, 30)},
    {"BlanksAroundSeparator", "18 : 30", english, at(18, 30)},
    {"PmAfter", "6:30 PM", english, at(18, 30)},
    {"PmBefore", "PM 6:30", english, at(18, 30)},
    {"TwelveAm", "12:15 AM", english, at(0, 15)},
    {"MillisecondsAsWholeNumber", "18:30:00.5", english, at(18, 30, 0, 5)},
    {"Hour24", "24:00", english, std::nullopt},
    {"Minute60", "8:60", english, std::nullopt},
    {"SeparatorWithoutMinutes", "8:", english, std::nullopt},
    {"ZeroHourWithDesignator", "0:30 PM", english, std::nullopt},
    {"DecimalInPlaceOfSeparator", "18.30", english, std::nullopt},
    {"Empty", "", english, std::nullopt},
    // Further forms.
    {"Midnight", "0", english, at(0, 0)},
    {"LeadingZeros", "008:05", english, at(8, 5)},
    {"Seconds", "23:59:59", english, at(23, 59, 59)},
    {"ThreeDigitMilliseconds", "23:59:59.999", english, at(23, 59, 59, 999)},
    {"MillisecondsLeadingZeros", "1:02:03.005", english, at(1, 2, 3, 5)},
    {"SpacesEverywhere", "  18 :30 : 15 . 7  ", english, at(18, 30, 15, 7)},
    {"LowerCasePm", "pm 6:30", english, at(18, 30)},
    {"MixedCaseAm", "6:30 aM", english, at(6, 30)},
    {"DesignatorWithoutBlank", "6:30PM", english, at(18, 30)},
    {"TwelvePm", "12 PM", english, at(12, 0)},
    {"TwelveAmBefore", "AM 12", english, at(0, 0)},
    {"LastMinutePm", "11:59:59.999 PM", english, at(23, 59, 59, 999)},
    {"Hour13WithDesignator", "13 PM", english, std::nullopt},
    {"DesignatorBothEnds", "PM 6:30 PM", english, std::nullopt},
    {"DesignatorOnly", "PM", english, std::nullopt},
    {"UnknownDesignator", "6:30 XM", english, std::nullopt},
    {"MillisecondsWithoutSeconds", "18:30.5", english, std::nullopt},
    {"DecimalWithoutDigits", "18:30:00.", english, std::nullopt},
    {"Second60", "18:30:60", english, std::nullopt},
    {"Millisecond1000", "18:30:00.1000", english, std::nullopt},
    {"SeparatorWithoutSeconds", "8:30:", english, std::nullopt},
    {"NoHour", ":30", english, std::nullopt},
    {"DoubleSeparator", "8::30", english, std::nullopt},
    {"LeadingTab", "\t8", english, std::nullopt},
    {"TrailingTab", "8\t", english, std::nullopt},
    {"BlankBetweenNumbers", "8 30", english, std::nullopt},
    {"TrailingText", "8:30 x", english, std::nullopt},
    {"SecondDecimal", "18:30:00.5.1", english, std::nullopt},
    {"Sign", "+8", english, std::nullopt},
    {"HugeHour", "99999999999999999999", english, std::nullopt},
    // The locale's designators work like AM and PM, before or after.
    {"ChinesePmBefore", "下午6:30", chinese, at(18, 30)},
    {"ChinesePmAfter", "6:30 下午", chinese, at(18, 30)},
    {"ChineseAmBefore", "上午 6:30", chinese, at(6, 30)},
    {"ChineseTwelveAm", "上午12:15", chinese, at(0, 15)},
    {"ChineseLocaleStillTakesPm", "PM 6:30", chinese, at(18, 30)},
    {"ChineseHour13", "下午13:00", chinese, std::nullopt},
    {"ChineseBothEnds", "上午6:30下午", chinese, std::nullopt},
    {"ChineseDesignatorInEnglishLocale", "下午6:30", english, std::nullopt},
    {"GreekPm", "6:30 μμ", greek, at(18, 30)},
    {"GreekPmUpperCase", "6:30 ΜΜ", greek, at(18, 30)},
    // The locale's separators, not ":" and ".".
    {"DottedHourMinute", "18.30", dotted, at(18, 30)},
    {"DottedMilliseconds", "18.30.15,5", dotted, at(18, 30, 15, 5)},
    {"DottedRefusesColon", "18:30", dotted, std::nullopt},
    {"DottedRefusesPointBeforeMilliseconds", "18.30.15.5", dotted, std::nullopt},
    {"MissingSeparatorsFallBack", "18:30:15.5", noSeparators, at(18, 30, 15, 5)},
    // Empty designators must not match everything.
    {"NoDesignators24Hour", "13:00", noDesignators, at(13, 0)},
    {"NoDesignatorsStillTakePm", "1:00 PM", noDesignators, at(13, 0)},
};

INSTANTIATE_TEST_SUITE_P(Rules, StrToTimeTest, ::testing::ValuesIn(kTimeCases),
                         table_rows::RowName());

TEST(StrToTimeDatePart, IsZero) {
  EXPECT_LT(StrToTime("23:59:59.999", english()), 1.0);
  EXPECT_EQ(StrToTime("0", english()), 0.0);
}

}  // namespace
}  // namespace settings
