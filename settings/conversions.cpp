#include "settings/conversions.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/error.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace settings {
namespace {

[[noreturn]] void throwNotInteger(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid integer value");
}

[[noreturn]] void throwNotTime(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid time");
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Walks a time text; every scan first steps over spaces (code 32 only).
class TimeScanner {
 public:
  explicit TimeScanner(std::string_view s) : s_(s) {}

  void skipSpaces() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }
  bool atEnd() {
    skipSpaces();
    return pos_ == s_.size();
  }

  // An exact separator text; an empty one never matches.
  bool scanText(std::string_view word) {
    skipSpaces();
    if (word.empty() || s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // A word compared without regard to letter case, character by character.
  bool scanWordNoCase(std::string_view word) {
    skipSpaces();
    if (word.empty()) return false;
    std::size_t at = pos_;
    for (std::size_t w = 0; w < word.size();) {
      if (at >= s_.size()) return false;
      const std::size_t wStart = w;
      const std::size_t sStart = at;
      text::decodeUtf8(word, w);
      text::decodeUtf8(s_, at);
      if (text::toLowerLocale(word.substr(wStart, w - wStart)) !=
          text::toLowerLocale(s_.substr(sStart, at - sStart)))
        return false;
    }
    pos_ = at;
    return true;
  }

  // A run of decimal digits as a whole number; a run too long for any part
  // saturates, which the range checks then refuse.
  std::optional<int> scanNumber() {
    skipSpaces();
    if (pos_ >= s_.size() || s_[pos_] < '0' || s_[pos_] > '9') return std::nullopt;
    int value = 0;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
      if (value < 100'000) value = value * 10 + (s_[pos_] - '0');
      ++pos_;
    }
    return value;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

// One to nine decimal digits and nothing else, which cannot overflow.
std::optional<int> plainDigits(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

enum class Designator { None, Morning, Afternoon };

Designator scanDesignator(TimeScanner& scan, const FormatSettings& fs) {
  if (scan.scanWordNoCase(fs.timeAMString) || scan.scanWordNoCase("AM")) return Designator::Morning;
  if (scan.scanWordNoCase(fs.timePMString) || scan.scanWordNoCase("PM"))
    return Designator::Afternoon;
  return Designator::None;
}

}  // namespace

int StrToInt(const std::string& text) {
  // A clean converts the days to keep for every file it judges; the usual
  // text is a few plain digits.
  if (const std::optional<int> value = plainDigits(text)) return *value;

  std::size_t pos = 0;
  const std::size_t n = text.size();
  while (pos < n && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < n && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';

  bool hex = false;
  if (pos < n && (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X')) {
    hex = true;
    ++pos;
  } else if (pos + 1 < n && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    hex = true;
    pos += 2;
  }

  if (pos == n) throwNotInteger(text);
  if (hex) {
    std::uint64_t value = 0;
    for (; pos < n; ++pos) {
      const int digit = hexDigit(text[pos]);
      if (digit < 0) throwNotInteger(text);
      value = value * 16 + static_cast<std::uint64_t>(digit);
      if (value > 0xFFFF'FFFFu) throwNotInteger(text);
    }
    auto bits = static_cast<std::uint32_t>(value);
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
  }

  // The magnitude may reach 2^31 for a negative number only.
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  std::uint64_t value = 0;
  for (; pos < n; ++pos) {
    if (text[pos] < '0' || text[pos] > '9') throwNotInteger(text);
    value = value * 10 + static_cast<std::uint64_t>(text[pos] - '0');
    if (value > limit) throwNotInteger(text);
  }
  const auto magnitude = static_cast<std::int64_t>(value);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

TDateTime StrToTime(const std::string& text, const FormatSettings& fs) {
  // A locale without separators falls back to the usual ones.
  const std::string_view timeSeparator =
      fs.timeSeparator.empty() ? std::string_view(":") : std::string_view(fs.timeSeparator);
  const std::string_view decimalSeparator =
      fs.decimalSeparator.empty() ? std::string_view(".") : std::string_view(fs.decimalSeparator);

  TimeScanner scan(text);
  Designator designator = scanDesignator(scan, fs);

  const std::optional<int> hour = scan.scanNumber();
  if (!hour) throwNotTime(text);
  int h = *hour, m = 0, s = 0, ms = 0;
  if (scan.scanText(timeSeparator)) {
    const std::optional<int> minute = scan.scanNumber();
    if (!minute) throwNotTime(text);
    m = *minute;
    if (scan.scanText(timeSeparator)) {
      const std::optional<int> second = scan.scanNumber();
      if (!second) throwNotTime(text);
      s = *second;
      if (scan.scanText(decimalSeparator)) {
        const std::optional<int> milli = scan.scanNumber();
        if (!milli) throwNotTime(text);
        ms = *milli;
      }
    }
  }
  if (designator == Designator::None) designator = scanDesignator(scan, fs);
  if (!scan.atEnd()) throwNotTime(text);

  if (designator != Designator::None) {
    if (h < 1 || h > 12) throwNotTime(text);
    if (h == 12) h = 0;
    if (designator == Designator::Afternoon) h += 12;
  }
  if (h >= 24 || m >= 60 || s >= 60 || ms >= 1000) throwNotTime(text);
  return EncodeTime(h, m, s, ms);
}

int ClampDateType(int value) {
  if (value < -1) return -1;
  if (value >= 2) return 1;
  return value;
}

}  // namespace settings
