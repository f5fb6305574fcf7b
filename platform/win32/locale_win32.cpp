#include "platform/win32/locale_win32.h"

#include <windows.h>

#include "platform/locale/regional_patterns.h"
#include "platform/win32/wide.h"

namespace {

std::string localeText(LCTYPE type) {
  wchar_t buffer[128];
  const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, 128);
  if (length <= 1) return {};
  return win32::narrow(std::wstring_view(buffer, static_cast<std::size_t>(length - 1)));
}

class Win32LocaleSource : public LocaleSource {
 public:
  FormatSettings read() const override { return readWin32FormatSettings(); }
};

}  // namespace

FormatSettings readWin32FormatSettings() {
  RegionalPatterns patterns;
  patterns.syntax = PatternSyntax::Win32;
  patterns.shortDate = localeText(LOCALE_SSHORTDATE);
  patterns.shortTime = localeText(LOCALE_STIMEFORMAT);
  patterns.dateSeparator = localeText(LOCALE_SDATE);
  patterns.timeSeparator = localeText(LOCALE_STIME);
  patterns.decimalSeparator = localeText(LOCALE_SDECIMAL);
  patterns.am = localeText(LOCALE_S1159);
  patterns.pm = localeText(LOCALE_S2359);
  for (LCTYPE i = 0; i < 12; ++i) {
    patterns.shortMonths[i] = localeText(LOCALE_SABBREVMONTHNAME1 + i);
    patterns.longMonths[i] = localeText(LOCALE_SMONTHNAME1 + i);
  }
  return formatSettingsFromPatterns(patterns);
}

std::unique_ptr<LocaleSource> makeWin32LocaleSource() {
  return std::make_unique<Win32LocaleSource>();
}
