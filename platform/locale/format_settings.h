#pragma once

#include <array>
#include <string>

// The regional settings the conversions and the clock need. Texts are UTF-8.
struct FormatSettings {
  std::string timeSeparator = ":";
  std::string decimalSeparator = ".";
  std::string dateSeparator = "/";
  std::string timeAMString = "AM";
  std::string timePMString = "PM";
  // Short date pattern in the framework's tokens: y/yy/yyyy, m/mm, mmm/mmmm
  // (month names), d/dd, '/' for the date separator and quoted literal text,
  // e.g. "yyyy/m/d".
  std::string shortDateFormat = "yyyy/m/d";
  // January first.
  std::array<std::string, 12> shortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> longMonthNames{"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
  // Long time form.
  bool hourLeadingZero = true;
  bool twelveHourClock = false;
  bool designatorBeforeTime = false;
};

// Reads the regional settings of the system.
class LocaleSource {
 public:
  virtual ~LocaleSource() = default;
  virtual FormatSettings read() const = 0;
};

// The platform's default date-time text: short date; unless the time of day is
// exactly 0:00:00, a blank and the long time.
std::string DateTimeToString(double value, const FormatSettings& fs);
