// The regional settings as read from a Qt locale, and the clock text they give.
#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <ostream>
#include <string>

#include "platform/qt/locale_qt.h"
#include "platform/time/date_time.h"
#include "tests/support/table_rows.h"

namespace {

struct LocaleCase {
  const char* name;
  const char* locale;
  const char* shortDateFormat;
  const char* dateSeparator;
  const char* timeSeparator;
  bool hourLeadingZero;
  bool twelveHourClock;
  bool designatorBeforeTime;
  const char* morning;    // clock text at 2024-03-05 09:05:07
  const char* afternoon;  // clock text at 2024-11-25 14:05:07
};

using table_rows::operator<<;

class LocaleMapping : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleMapping, SettingsAndClockText) {
  const LocaleCase& c = GetParam();
  const FormatSettings fs = formatSettingsFromLocale(QLocale(QString::fromLatin1(c.locale)));
  EXPECT_EQ(fs.shortDateFormat, c.shortDateFormat);
  EXPECT_EQ(fs.dateSeparator, c.dateSeparator);
  EXPECT_EQ(fs.timeSeparator, c.timeSeparator);
  EXPECT_EQ(fs.hourLeadingZero, c.hourLeadingZero);
  EXPECT_EQ(fs.twelveHourClock, c.twelveHourClock);
  EXPECT_EQ(fs.designatorBeforeTime, c.designatorBeforeTime);
  EXPECT_EQ(DateTimeToString(EncodeDateTime({2024, 3, 5, 9, 5, 7, 0}), fs), c.morning);
  EXPECT_EQ(DateTimeToString(EncodeDateTime({2024, 11, 25, 14, 5, 7, 0}), fs), c.afternoon);
}

const LocaleCase kLocales[] = {
    {"zh_CN", "zh_CN", "yyyy/m/d", "/", ":", true, false, false, "2024/3/5 09:05:07",
     "2024/11/25 14:05:07"},
    {"en_US", "en_US", "m/d/yy", "/", ":", false, true, false, "3/5/24 9:05:07 AM",
     "11/25/24 2:05:07 PM"},
    {"ko_KR", "ko_KR", "yy/m/d.", ". ", ":", false, true, true, "24. 3. 5. 오전 9:05:07",
     "24. 11. 25. 오후 2:05:07"},
    {"de_DE", "de_DE", "dd/mm/yy", ".", ":", true, false, false, "05.03.24 09:05:07",
     "25.11.24 14:05:07"},
    {"fi_FI", "fi_FI", "d/m/yyyy", ".", ".", false, false, false, "5.3.2024 9.05.07",
     "25.11.2024 14.05.07"},
    // A quoted literal in the date; a unit after the time that is no separator.
    {"bg_BG", "bg_BG", "d/mm/yy г.", ".", ":", false, false, false, "5.03.24 г. 9:05:07",
     "25.11.24 г. 14:05:07"},
    // "HH 'h' mm": a unit between hours and minutes; the clock uses ':'.
    {"fr_CA", "fr_CA", "yyyy/mm/dd", "-", ":", true, false, false, "2024-03-05 09:05:07",
     "2024-11-25 14:05:07"},
    // The day period "B" before the hour.
    {"zh_TW", "zh_TW", "yyyy/m/d", "/", ":", false, true, true, "2024/3/5 上午 9:05:07",
     "2024/11/25 下午 2:05:07"},
    {"zh_HK", "zh_HK", "d/m/yyyy", "/", ":", false, true, true, "5/3/2024 上午 9:05:07",
     "25/11/2024 下午 2:05:07"},
    {"kn_IN", "kn_IN", "d/m/yy", "/", ":", true, true, false, "5/3/24 09:05:07 ಪೂರ್ವಾಹ್ನ",
     "25/11/24 02:05:07 ಅಪರಾಹ್ನ"},
    // "AP" writes the designator in capitals.
    {"en_AU", "en_AU", "d/m/yy", "/", ":", false, true, false, "5/3/24 9:05:07 AM",
     "25/11/24 2:05:07 PM"},
    {"C", "C", "d/mmm/yyyy", " ", ":", true, false, false, "5 Mar 2024 09:05:07",
     "25 Nov 2024 14:05:07"},
};

INSTANTIATE_TEST_SUITE_P(Locale, LocaleMapping, ::testing::ValuesIn(kLocales),
                         table_rows::RowName());

// For every locale Qt knows, the date part of the clock is Qt's own short
// date (where Qt writes Western digits: the clock always does).
TEST(LocaleMapping, DateIsQtsShortDateForEveryLocale) {
  int checked = 0;
  const auto locales =
      QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
  for (const QLocale& locale : locales) {
    if (locale.zeroDigit() != QLatin1String("0")) continue;
    const FormatSettings fs = formatSettingsFromLocale(locale);
    for (const QDate date : {QDate(2024, 3, 5), QDate(2024, 11, 25), QDate(2007, 1, 9)}) {
      const std::string ours =
          DateTimeToString(EncodeDateTime({date.year(), date.month(), date.day(), 0, 0, 0, 0}), fs);
      EXPECT_EQ(ours, locale.toString(date, QLocale::ShortFormat).toStdString())
          << locale.name().toStdString() << " pattern " << fs.shortDateFormat;
    }
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

}  // namespace
