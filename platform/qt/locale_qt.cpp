#include "platform/qt/locale_qt.h"

#include <QLocale>
#include <QString>
#include <algorithm>
#include <vector>

namespace {

// One piece of a Qt date or time format: a field (a letter repeated count
// times; 'A' for the morning/afternoon designator) or literal text.
struct Piece {
  char16_t field = 0;  // 0: literal
  int count = 0;
  QString text;  // the literal, unquoted; for a designator, as written
};

bool isQtField(char16_t c) {
  switch (c) {
    case u'd':
    case u'M':
    case u'y':
    case u'h':
    case u'H':
    case u'm':
    case u's':
    case u'z':
    case u't':
      return true;
    default:
      return false;
  }
}

// Splits a Qt format into fields and literal text. Text in single quotes is
// literal, and '' stands for one quote inside or outside them. "AP", "ap",
// "A" and "a" are the designator; so is 'B', the day period that some
// regional data uses and Qt leaves as it is. Neighbouring literals merge.
std::vector<Piece> splitQtFormat(const QString& format) {
  std::vector<Piece> pieces;
  const auto literal = [&pieces](const QString& text) {
    if (pieces.empty() || pieces.back().field != 0) pieces.push_back({});
    pieces.back().text += text;
  };
  const qsizetype n = format.size();
  for (qsizetype i = 0; i < n;) {
    const char16_t c = format.at(i).unicode();
    if (c == u'\'') {
      if (i + 1 < n && format.at(i + 1) == QLatin1Char('\'')) {
        literal(QStringLiteral("'"));
        i += 2;
        continue;
      }
      qsizetype j = i + 1;
      QString text;
      while (j < n) {
        if (format.at(j) == QLatin1Char('\'')) {
          if (j + 1 < n && format.at(j + 1) == QLatin1Char('\'')) {
            text += QLatin1Char('\'');
            j += 2;
            continue;
          }
          break;
        }
        text += format.at(j++);
      }
      literal(text);
      i = j + 1;
      continue;
    }
    if (c == u'A' || c == u'a') {
      qsizetype len = 1;
      if (i + 1 < n &&
          (format.at(i + 1) == QLatin1Char('P') || format.at(i + 1) == QLatin1Char('p')))
        len = 2;
      pieces.push_back({u'A', static_cast<int>(len), format.mid(i, len)});
      i += len;
      continue;
    }
    if (c == u'B') {
      pieces.push_back({u'A', 1, QString()});
      ++i;
      continue;
    }
    if (isQtField(c)) {
      qsizetype run = 1;
      while (i + run < n && format.at(i + run).unicode() == c) ++run;
      pieces.push_back({c, static_cast<int>(run), QString()});
      i += run;
      continue;
    }
    literal(QString(format.at(i)));
    ++i;
  }
  return pieces;
}

// A literal of the framework's date pattern: quoted when it holds a letter or
// a character the pattern would read as a token.
std::string dateLiteral(const QString& text) {
  const std::string utf8 = text.toStdString();
  bool plain = true;
  for (const char c : utf8)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '\'' || c == '"')
      plain = false;
  if (plain) return utf8;
  const char quote = utf8.find('"') == std::string::npos ? '"' : '\'';
  return quote + utf8 + quote;
}

// Qt's d, dd, M, MM, MMM, MMMM, yy and yyyy become the framework's tokens. The
// literal between the first two fields is the region's date separator and
// becomes '/' wherever it recurs; any other literal stays literal.
void convertShortDate(const QString& qtPattern, FormatSettings& fs) {
  const std::vector<Piece> pieces = splitQtFormat(qtPattern);
  std::string separator;
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    if (pieces[i].field == 0 && pieces[i - 1].field != 0 && pieces[i + 1].field != 0) {
      separator = pieces[i].text.toStdString();
      break;
    }
  }
  std::string pattern;
  for (const Piece& piece : pieces) {
    switch (piece.field) {
      case 0: {
        const std::string text = piece.text.toStdString();
        pattern +=
            (!separator.empty() && text == separator) ? std::string("/") : dateLiteral(piece.text);
        break;
      }
      case u'd':
        pattern += piece.count >= 2 ? "dd" : "d";
        break;
      case u'M':
        pattern += std::string(static_cast<std::size_t>(std::min(piece.count, 4)), 'm');
        break;
      case u'y':
        pattern += piece.count <= 2 ? "yy" : "yyyy";
        break;
      default:
        // A time field or designator has no place in the short date.
        break;
    }
  }
  fs.shortDateFormat = pattern;
  if (!separator.empty()) fs.dateSeparator = separator;
}

// The long time of the clock has a fixed shape; what the region decides is
// read off its short time form: the hour field (two digits or not, 12-hour
// with 'h' and a designator, else 24-hour), where the designator stands, and
// the separator between hours and minutes. A separator that is only blanks or
// holds a letter (a unit such as "HH 'h' mm") gives way to ':'.
void convertTime(const QLocale& locale, FormatSettings& fs) {
  const std::vector<Piece> pieces = splitQtFormat(locale.timeFormat(QLocale::ShortFormat));
  std::ptrdiff_t hour = -1, designator = -1;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (hour < 0 && (pieces[i].field == u'h' || pieces[i].field == u'H'))
      hour = static_cast<std::ptrdiff_t>(i);
    if (designator < 0 && pieces[i].field == u'A') designator = static_cast<std::ptrdiff_t>(i);
  }
  QString amText = locale.amText();
  QString pmText = locale.pmText();
  // Qt writes the designator in the case of its field: "AP" upper, "ap" lower.
  if (designator >= 0) {
    const QString& written = pieces[static_cast<std::size_t>(designator)].text;
    if (!written.isEmpty() && written == written.toUpper()) {
      amText = amText.toUpper();
      pmText = pmText.toUpper();
    } else if (!written.isEmpty() && written == written.toLower()) {
      amText = amText.toLower();
      pmText = pmText.toLower();
    }
  }
  fs.timeAMString = amText.toStdString();
  fs.timePMString = pmText.toStdString();
  if (hour < 0) return;

  const Piece& hourPiece = pieces[static_cast<std::size_t>(hour)];
  fs.hourLeadingZero = hourPiece.count >= 2;
  fs.twelveHourClock = hourPiece.field == u'h' && designator >= 0;
  fs.designatorBeforeTime = fs.twelveHourClock && designator < hour;

  QString separator;
  for (std::size_t i = static_cast<std::size_t>(hour) + 1;
       i < pieces.size() && pieces[i].field != u'm'; ++i)
    separator += pieces[i].field == 0 ? pieces[i].text : QStringLiteral("?");
  separator = separator.trimmed();
  bool usable = !separator.isEmpty();
  for (const QChar ch : separator)
    if (ch.isLetterOrNumber() || ch == QLatin1Char('?')) usable = false;
  fs.timeSeparator = usable ? separator.toStdString() : std::string(":");
}

class QtLocaleSource : public LocaleSource {
 public:
  FormatSettings read() const override { return formatSettingsFromLocale(QLocale::system()); }
};

}  // namespace

FormatSettings formatSettingsFromLocale(const QLocale& locale) {
  FormatSettings fs;
  convertShortDate(locale.dateFormat(QLocale::ShortFormat), fs);
  for (int month = 1; month <= 12; ++month) {
    fs.shortMonthNames[static_cast<std::size_t>(month - 1)] =
        locale.monthName(month, QLocale::ShortFormat).toStdString();
    fs.longMonthNames[static_cast<std::size_t>(month - 1)] =
        locale.monthName(month, QLocale::LongFormat).toStdString();
  }
  convertTime(locale, fs);
  fs.decimalSeparator = QString(locale.decimalPoint()).toStdString();
  return fs;
}

std::unique_ptr<LocaleSource> makeQtLocaleSource() {
  return std::make_unique<QtLocaleSource>();
}
