#pragma once

#include <array>
#include <string>

#include "platform/locale/format_settings.h"

// The letters a system writes its date and time patterns in. They share d, M,
// y, h, H, m and s, quotes and '' for one quote; they differ in the designator
// and in what 't' means.
enum class PatternSyntax {
  // Qt's: "AP", "ap", "A", "a" and the day period "B" are the designator (the
  // letters' case is the designator's case), 't' is the time zone, 'z' the
  // milliseconds.
  Qt,
  // Windows': 't' and "tt" are the designator, written as the region gives
  // it; 'g' is the era.
  Win32,
};

// What a system gives as text (UTF-8) before it is shaped into the
// framework's settings. An empty text is one the system did not give: the
// framework's default stands.
struct RegionalPatterns {
  PatternSyntax syntax = PatternSyntax::Qt;
  std::string shortDate;  // e.g. "yyyy/M/d"
  std::string shortTime;  // e.g. "H:mm", "tt h:mm:ss", "h:mm AP"
  // The region's own separator texts: they stand where a pattern shows none
  // (the time separator also where the pattern's is a unit such as 'h').
  std::string dateSeparator, timeSeparator, decimalSeparator;
  std::string am, pm;
  std::array<std::string, 12> shortMonths, longMonths;  // January first
};

// The framework's settings for a region's patterns. The short date keeps the
// day, month and year fields (d, dd, M to MMMM, y to yyyy); a weekday, an era
// or a time field has no token there and is left out, together with what
// joined it to the fields that stay. The literal between the first two fields
// that stay is the date separator and becomes '/' wherever it recurs. The
// time form is read off the short time: the hour field (two digits or not;
// 12-hour with 'h' and a designator, else 24-hour), where the designator
// stands, and the separator between hours and minutes.
FormatSettings formatSettingsFromPatterns(const RegionalPatterns& patterns);
