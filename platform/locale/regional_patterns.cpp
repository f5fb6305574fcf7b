#include "platform/locale/regional_patterns.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/text/utf8.h"

namespace {

// A field's letter for the designator, whatever the syntax writes it as.
constexpr char kDesignator = 'A';

// One piece of a pattern: a field (a letter repeated count times) or literal
// text.
struct Piece {
  char field = 0;  // 0: literal
  int count = 0;
  std::string text;  // a literal, unquoted; a designator as written (its case)
};

bool isField(PatternSyntax syntax, char c) {
  switch (c) {
    case 'd':
    case 'M':
    case 'y':
    case 'h':
    case 'H':
    case 'm':
    case 's':
    case 't':
      return true;
    case 'z':
      return syntax == PatternSyntax::Qt;
    case 'g':
      return syntax == PatternSyntax::Win32;
    default:
      return false;
  }
}

// Text in single quotes is literal, and '' stands for one quote inside or
// outside them; neighbouring literals merge. The bytes of a UTF-8 sequence
// are no ASCII letter, so they pass as literal text.
std::vector<Piece> splitPattern(PatternSyntax syntax, std::string_view pattern) {
  std::vector<Piece> pieces;
  const auto literal = [&pieces](std::string_view text) {
    if (pieces.empty() || pieces.back().field != 0) pieces.push_back({});
    pieces.back().text += text;
  };
  const std::size_t n = pattern.size();
  for (std::size_t i = 0; i < n;) {
    const char c = pattern[i];
    if (c == '\'') {
      if (i + 1 < n && pattern[i + 1] == '\'') {
        literal("'");
        i += 2;
        continue;
      }
      std::string text;
      std::size_t j = i + 1;
      while (j < n) {
        if (pattern[j] == '\'') {
          if (j + 1 < n && pattern[j + 1] == '\'') {
            text.push_back('\'');
            j += 2;
            continue;
          }
          break;
        }
        text.push_back(pattern[j++]);
      }
      literal(text);
      i = j + 1;
      continue;
    }
    if (syntax == PatternSyntax::Qt && (c == 'A' || c == 'a')) {
      const std::size_t len = i + 1 < n && (pattern[i + 1] == 'P' || pattern[i + 1] == 'p') ? 2 : 1;
      pieces.push_back({kDesignator, static_cast<int>(len), std::string(pattern.substr(i, len))});
      i += len;
      continue;
    }
    if (syntax == PatternSyntax::Qt && c == 'B') {
      pieces.push_back({kDesignator, 1, {}});
      ++i;
      continue;
    }
    if (isField(syntax, c)) {
      std::size_t run = 1;
      while (i + run < n && pattern[i + run] == c) ++run;
      const char field = syntax == PatternSyntax::Win32 && c == 't' ? kDesignator : c;
      pieces.push_back({field, static_cast<int>(run), {}});
      i += run;
      continue;
    }
    literal(pattern.substr(i, 1));
    ++i;
  }
  return pieces;
}

bool isBlank(char32_t cp) {
  return cp == ' ' || cp == '\t' || cp == 0xA0 || (cp >= 0x2000 && cp <= 0x200B) || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// Punctuation as far as patterns need it: ASCII's, Latin-1's, the general
// punctuation block, CJK and full-width punctuation.
bool isPunctuation(char32_t cp) {
  if (cp < 0x80)
    return (cp >= '!' && cp <= '/') || (cp >= ':' && cp <= '@') || (cp >= '[' && cp <= '`') ||
           (cp >= '{' && cp <= '~');
  if (cp >= 0xA1 && cp <= 0xBF) return cp != 0xAA && cp != 0xB5 && cp != 0xBA;
  return (cp >= 0x2010 && cp <= 0x205E) || (cp >= 0x3001 && cp <= 0x303F) ||
         (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF01 && cp <= 0xFF0F) ||
         (cp >= 0xFF1A && cp <= 0xFF20) || (cp >= 0xFF3B && cp <= 0xFF40) ||
         (cp >= 0xFF5B && cp <= 0xFF65);
}

struct CodePoint {
  char32_t cp;
  std::size_t start, end;
};

std::vector<CodePoint> codePoints(std::string_view s) {
  std::vector<CodePoint> out;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t start = pos;
    const char32_t cp = text::decodeUtf8(s, pos);
    out.push_back({cp, start, pos});
  }
  return out;
}

template <typename Pred>
std::string trimFront(const std::string& s, Pred drop) {
  for (const CodePoint& c : codePoints(s))
    if (!drop(c.cp)) return s.substr(c.start);
  return {};
}

template <typename Pred>
std::string trimBack(const std::string& s, Pred drop) {
  const auto cps = codePoints(s);
  for (auto it = cps.rbegin(); it != cps.rend(); ++it)
    if (!drop(it->cp)) return s.substr(0, it->end);
  return {};
}

bool isJoiner(char32_t cp) {
  return isBlank(cp) || isPunctuation(cp);
}

bool isDateField(const Piece& piece) {
  return (piece.field == 'd' && piece.count <= 2) || piece.field == 'M' || piece.field == 'y';
}

// Leaves out the fields the short date has no token for (a weekday, an era,
// a time field), and with each what joined it to the fields that stay: at an
// end of the pattern the blanks and punctuation that faced it, between two
// fields that stay the literal after it (the one before joins them).
std::vector<Piece> dateFieldsOnly(std::vector<Piece> pieces) {
  const auto kept = [&pieces](std::size_t i) { return isDateField(pieces[i]); };
  const auto literalAt = [&pieces](std::ptrdiff_t i) {
    return i >= 0 && static_cast<std::size_t>(i) < pieces.size() &&
           pieces[static_cast<std::size_t>(i)].field == 0;
  };
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].field == 0 || kept(i)) continue;
    bool keptBefore = false, keptAfter = false;
    for (std::size_t k = 0; k < i; ++k) keptBefore = keptBefore || kept(k);
    for (std::size_t k = i + 1; k < pieces.size(); ++k) keptAfter = keptAfter || kept(k);
    const auto before = static_cast<std::ptrdiff_t>(i) - 1;
    const auto after = static_cast<std::ptrdiff_t>(i) + 1;
    if (keptBefore && keptAfter) {
      if (literalAt(before) && literalAt(after)) pieces[i + 1].text.clear();
      continue;
    }
    if (literalAt(before)) pieces[i - 1].text = trimBack(pieces[i - 1].text, isJoiner);
    if (literalAt(after)) pieces[i + 1].text = trimFront(pieces[i + 1].text, isJoiner);
  }
  std::vector<Piece> out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].field != 0) {
      if (kept(i)) out.push_back(pieces[i]);
      continue;
    }
    if (pieces[i].text.empty()) continue;
    if (!out.empty() && out.back().field == 0)
      out.back().text += pieces[i].text;
    else
      out.push_back(pieces[i]);
  }
  return out;
}

// A literal of the framework's date pattern: quoted when it holds a letter or
// a character the pattern would read as a token.
std::string dateLiteral(const std::string& text) {
  bool plain = true;
  for (const char c : text)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '\'' || c == '"')
      plain = false;
  if (plain) return text;
  const char quote = text.find('"') == std::string::npos ? '"' : '\'';
  return quote + text + quote;
}

void convertShortDate(PatternSyntax syntax, const std::string& shortDate, FormatSettings& fs) {
  const std::vector<Piece> pieces = dateFieldsOnly(splitPattern(syntax, shortDate));
  std::string separator;
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    if (pieces[i].field == 0 && pieces[i - 1].field != 0 && pieces[i + 1].field != 0) {
      separator = pieces[i].text;
      break;
    }
  }
  std::string pattern;
  for (const Piece& piece : pieces) {
    switch (piece.field) {
      case 0:
        pattern += !separator.empty() && piece.text == separator ? std::string("/")
                                                                 : dateLiteral(piece.text);
        break;
      case 'd':
        pattern += piece.count == 2 ? "dd" : "d";
        break;
      case 'M':
        pattern += std::string(static_cast<std::size_t>(std::min(piece.count, 4)), 'm');
        break;
      default:  // 'y'
        pattern += piece.count <= 2 ? "yy" : "yyyy";
        break;
    }
  }
  fs.shortDateFormat = pattern;
  if (!separator.empty()) fs.dateSeparator = separator;
}

bool isLetterOrDigit(char32_t cp) {
  if (cp < 0x80) return (cp >= '0' && cp <= '9') || ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z');
  return !isBlank(cp) && !isPunctuation(cp);
}

// A designator written "AP" or "A" shows the region's text in capitals, "ap"
// or "a" in small letters; "B" and Windows' "tt" show it as the region
// writes it.
std::string inCaseOf(const std::string& written, std::string designator) {
  const bool upper =
      std::all_of(written.begin(), written.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  const bool lower =
      std::all_of(written.begin(), written.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  if (written.empty() || (!upper && !lower)) return designator;
  for (char& c : designator) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return designator;
}

// A separator that is only blanks or holds a letter (a unit such as
// "HH 'h' mm") gives way to the region's time separator.
void convertTime(const RegionalPatterns& patterns, FormatSettings& fs) {
  const std::vector<Piece> pieces = splitPattern(patterns.syntax, patterns.shortTime);
  std::ptrdiff_t hour = -1, designator = -1;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (hour < 0 && (pieces[i].field == 'h' || pieces[i].field == 'H'))
      hour = static_cast<std::ptrdiff_t>(i);
    if (designator < 0 && pieces[i].field == kDesignator)
      designator = static_cast<std::ptrdiff_t>(i);
  }
  const std::string written =
      designator >= 0 ? pieces[static_cast<std::size_t>(designator)].text : std::string();
  fs.timeAMString = inCaseOf(written, patterns.am);
  fs.timePMString = inCaseOf(written, patterns.pm);
  if (hour < 0) return;

  const Piece& hourPiece = pieces[static_cast<std::size_t>(hour)];
  fs.hourLeadingZero = hourPiece.count >= 2;
  fs.twelveHourClock = hourPiece.field == 'h' && designator >= 0;
  fs.designatorBeforeTime = fs.twelveHourClock && designator < hour;

  std::string separator;
  for (std::size_t i = static_cast<std::size_t>(hour) + 1;
       i < pieces.size() && pieces[i].field != 'm'; ++i)
    separator += pieces[i].field == 0 ? pieces[i].text : std::string("?");
  separator = trimBack(trimFront(separator, isBlank), isBlank);
  bool usable = !separator.empty();
  for (const CodePoint& c : codePoints(separator))
    if (isLetterOrDigit(c.cp) || c.cp == '?') usable = false;
  if (usable) fs.timeSeparator = separator;
}

}  // namespace

FormatSettings formatSettingsFromPatterns(const RegionalPatterns& patterns) {
  FormatSettings fs;
  if (!patterns.dateSeparator.empty()) fs.dateSeparator = patterns.dateSeparator;
  if (!patterns.timeSeparator.empty()) fs.timeSeparator = patterns.timeSeparator;
  if (!patterns.decimalSeparator.empty()) fs.decimalSeparator = patterns.decimalSeparator;
  if (!patterns.shortDate.empty()) convertShortDate(patterns.syntax, patterns.shortDate, fs);
  convertTime(patterns, fs);
  for (std::size_t i = 0; i < 12; ++i) {
    if (!patterns.shortMonths[i].empty()) fs.shortMonthNames[i] = patterns.shortMonths[i];
    if (!patterns.longMonths[i].empty()) fs.longMonthNames[i] = patterns.longMonths[i];
  }
  return fs;
}
