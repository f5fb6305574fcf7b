#include <cstdio>
#include <string>

#include "platform/locale/format_settings.h"
#include "platform/time/date_time.h"

namespace {

std::string number(int value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  return buf;
}

// Expands the framework's short-date tokens: y and yy give a two-digit year,
// three or more y a four-digit one; m, mm, then the short and the long month
// name; d, dd; '/' is the date separator; text in single or double quotes
// stands for itself without the quotes, and so does any other character.
std::string formatShortDate(const DateParts& p, const FormatSettings& fs) {
  const std::string& pattern = fs.shortDateFormat;
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '\'' || c == '"') {
      // An unclosed quote runs to the end of the pattern.
      std::size_t close = pattern.find(c, i + 1);
      if (close == std::string::npos) close = pattern.size();
      out.append(pattern, i + 1, close - i - 1);
      i = close + 1;
      continue;
    }
    std::size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    switch (c) {
      case 'y':
      case 'Y':
        out += run <= 2 ? number(p.year % 100, 2) : number(p.year, 4);
        break;
      case 'm':
      case 'M':
        if (run >= 4) {
          out += fs.longMonthNames[static_cast<std::size_t>(p.month - 1)];
        } else if (run == 3) {
          out += fs.shortMonthNames[static_cast<std::size_t>(p.month - 1)];
        } else {
          out += number(p.month, run == 2 ? 2 : 1);
        }
        break;
      case 'd':
      case 'D':
        out += number(p.day, run >= 2 ? 2 : 1);
        break;
      case '/':
        for (std::size_t k = 0; k < run; ++k) out += fs.dateSeparator;
        break;
      default:
        out.append(run, c);
    }
    i += run;
  }
  return out;
}

// Hours, minutes and seconds with the time separator; a 12-hour clock adds
// its designator before or after, with a blank between.
std::string formatLongTime(const DateParts& p, const FormatSettings& fs) {
  int hour = p.hour;
  if (fs.twelveHourClock) hour = hour % 12 == 0 ? 12 : hour % 12;
  std::string time = number(hour, fs.hourLeadingZero ? 2 : 1) + fs.timeSeparator +
                     number(p.minute, 2) + fs.timeSeparator + number(p.second, 2);
  if (!fs.twelveHourClock) return time;
  const std::string& designator = p.hour < 12 ? fs.timeAMString : fs.timePMString;
  // A region without designators gets no stray blank either.
  if (designator.empty()) return time;
  return fs.designatorBeforeTime ? designator + " " + time : time + " " + designator;
}

}  // namespace

std::string DateTimeToString(double value, const FormatSettings& fs) {
  const DateParts p = DecodeDateTime(value);
  std::string out = formatShortDate(p, fs);
  // Milliseconds do not count: the first second of a day shows the date alone.
  if (p.hour != 0 || p.minute != 0 || p.second != 0) {
    // Two appends: GCC 12 at -O2 sees a false -Wrestrict in " " + std::string.
    out += ' ';
    out += formatLongTime(p, fs);
  }
  return out;
}
