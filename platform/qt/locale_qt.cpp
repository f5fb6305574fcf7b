#include <QLocale>
#include <QString>

#include "platform/qt/locale_qt.h"

namespace {

// Qt's date tokens (d, dd, M, MM, yy, yyyy) map onto the framework's. The first
// run of other characters between two tokens is the regional date separator and
// becomes '/' wherever it recurs; any other run stays as literal text.
void convertShortDate(const QString& qtPattern, FormatSettings& fs) {
  std::string pattern;
  std::string separator;
  std::string run;
  const auto flushRun = [&](bool beforeToken) {
    if (run.empty()) return;
    if (separator.empty() && beforeToken && !pattern.empty()) separator = run;
    pattern += (run == separator) ? std::string("/") : run;
    run.clear();
  };
  for (const QChar ch : qtPattern) {
    const char16_t c = ch.unicode();
    if (c == u'd' || c == u'M' || c == u'y') {
      flushRun(true);
      pattern += static_cast<char>(c == u'M' ? 'm' : c);
    } else {
      run += QString(ch).toStdString();
    }
  }
  flushRun(false);
  fs.shortDateFormat = pattern;
  if (!separator.empty()) fs.dateSeparator = separator;
}

class QtLocaleSource : public LocaleSource {
 public:
  FormatSettings read() const override {
    const QLocale locale = QLocale::system();
    FormatSettings fs;
    convertShortDate(locale.dateFormat(QLocale::ShortFormat), fs);
    const QString time = locale.timeFormat(QLocale::ShortFormat);
    fs.hourLeadingZero = time.contains(QLatin1String("HH")) || time.contains(QLatin1String("hh"));
    const qsizetype designator = time.indexOf(QLatin1Char('A'), 0, Qt::CaseInsensitive);
    fs.twelveHourClock = designator >= 0;
    fs.designatorBeforeTime =
        fs.twelveHourClock && designator < time.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    fs.timeAMString = locale.amText().toStdString();
    fs.timePMString = locale.pmText().toStdString();
    fs.decimalSeparator = QString(locale.decimalPoint()).toStdString();
    // Qt has no time-separator setting of its own; take what follows the hours.
    const qsizetype hour = time.lastIndexOf(QLatin1Char('h'), -1, Qt::CaseInsensitive);
    if (hour >= 0 && hour + 1 < time.size() && !time.at(hour + 1).isLetter())
      fs.timeSeparator = QString(time.at(hour + 1)).toStdString();
    return fs;
  }
};

}  // namespace

std::unique_ptr<LocaleSource> makeQtLocaleSource() { return std::make_unique<QtLocaleSource>(); }
