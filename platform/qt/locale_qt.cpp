#include "platform/qt/locale_qt.h"

#include <QLocale>
#include <QString>

#include "platform/locale/regional_patterns.h"

namespace {

class QtLocaleSource : public LocaleSource {
 public:
  FormatSettings read() const override { return formatSettingsFromLocale(QLocale::system()); }
};

}  // namespace

// Qt has no separator texts of its own: its patterns show them.
FormatSettings formatSettingsFromLocale(const QLocale& locale) {
  RegionalPatterns patterns;
  patterns.syntax = PatternSyntax::Qt;
  patterns.shortDate = locale.dateFormat(QLocale::ShortFormat).toStdString();
  patterns.shortTime = locale.timeFormat(QLocale::ShortFormat).toStdString();
  patterns.decimalSeparator = QString(locale.decimalPoint()).toStdString();
  patterns.am = locale.amText().toStdString();
  patterns.pm = locale.pmText().toStdString();
  for (int month = 1; month <= 12; ++month) {
    const auto i = static_cast<std::size_t>(month - 1);
    patterns.shortMonths[i] = locale.monthName(month, QLocale::ShortFormat).toStdString();
    patterns.longMonths[i] = locale.monthName(month, QLocale::LongFormat).toStdString();
  }
  return formatSettingsFromPatterns(patterns);
}

std::unique_ptr<LocaleSource> makeQtLocaleSource() {
  return std::make_unique<QtLocaleSource>();
}
