#include "platform/text/utf8.h"

#include <cstdio>

#include "platform/fs/path.h"

namespace text {
namespace {

// Where the backslash separates folders (Windows) no name holds one, and a
// path shows its delimiters as they are.
constexpr bool kEscapesBackslash = kPathDelimiter != '\\';

}  // namespace

bool breaksLine(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || cp == 0x200E ||
         cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

char32_t decodeUtf8(std::string_view s, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return kReplacementChar;
  }
  if (pos + length > s.size()) {
    ++pos;
    return kReplacementChar;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return kReplacementChar;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kReplacementChar;
  }
  pos += length;
  return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isValidUtf8(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t start = pos;
    if (decodeUtf8(s, pos) == kReplacementChar && pos == start + 1 &&
        static_cast<unsigned char>(s[start]) >= 0x80)
      return false;
  }
  return true;
}

bool isPlainUtf8(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    // Printable ASCII, by far the most.
    if (static_cast<unsigned char>(lead - 0x20) < 0x5F && !(lead == '\\' && kEscapesBackslash)) {
      ++pos;
      continue;
    }
    if (lead < 0x80) return false;  // a control character or the backslash
    const std::size_t start = pos;
    const char32_t cp = decodeUtf8(s, pos);
    if ((cp == kReplacementChar && pos == start + 1) || breaksLine(cp)) return false;
  }
  return true;
}

std::string sanitizeUtf8(std::string_view s) {
  if (isValidUtf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  for (std::size_t pos = 0; pos < s.size();) appendUtf8(out, decodeUtf8(s, pos));
  return out;
}

void appendCheckedUtf8(DecodedText& out, std::string_view bytes, std::size_t fileBase) {
  if (isValidUtf8(bytes)) {
    out.utf8.append(bytes);
    return;
  }
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t start = pos;
    const char32_t cp = decodeUtf8(bytes, pos);
    if (cp == kReplacementChar && pos == start + 1 &&
        static_cast<unsigned char>(bytes[start]) >= 0x80)
      out.undecodable.push_back({out.utf8.size(), fileBase + start});
    appendUtf8(out.utf8, cp);
  }
}

namespace {

// UTF-16 after its byte-order mark: surrogate pairs join; a lone surrogate, and
// an odd byte at the end, are undecodable.
DecodedText decodeUtf16(std::string_view bytes, bool bigEndian) {
  constexpr std::size_t kBomSize = 2;
  DecodedText out;
  out.utf8.reserve(bytes.size());
  const auto unitAt = [&](std::size_t at) {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return static_cast<char32_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  };
  std::size_t at = kBomSize;
  while (at + 1 < bytes.size()) {
    const char32_t unit = unitAt(at);
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 3 < bytes.size()) {
      const char32_t low = unitAt(at + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        appendUtf8(out.utf8, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        at += 4;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      out.undecodable.push_back({out.utf8.size(), at});
      appendUtf8(out.utf8, kReplacementChar);
    } else {
      appendUtf8(out.utf8, unit);
    }
    at += 2;
  }
  if (at < bytes.size()) {
    out.undecodable.push_back({out.utf8.size(), at});
    appendUtf8(out.utf8, kReplacementChar);
  }
  return out;
}

}  // namespace

std::optional<DecodedText> decodeByByteOrderMark(std::string_view bytes) {
  constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    DecodedText out;
    appendCheckedUtf8(out, bytes.substr(kUtf8Bom.size()), kUtf8Bom.size());
    return out;
  }
  if (bytes.substr(0, 2) == "\xFF\xFE") return decodeUtf16(bytes, false);
  if (bytes.substr(0, 2) == "\xFE\xFF") return decodeUtf16(bytes, true);
  return std::nullopt;
}

std::string escapeControls(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  const auto hex = [&out](const char* format, unsigned value) {
    char buf[12];
    std::snprintf(buf, sizeof buf, format, value);
    out += buf;
  };
  for (std::size_t pos = 0; pos < utf8.size();) {
    const auto u = static_cast<unsigned char>(utf8[pos]);
    if (u >= 0x80) {
      const std::size_t start = pos;
      const char32_t cp = decodeUtf8(utf8, pos);
      if (cp < 0xA0)
        hex("\\x%02X", static_cast<unsigned>(cp));  // a C1 control
      else if (breaksLine(cp))
        hex("\\u%04X", static_cast<unsigned>(cp));
      else
        out.append(utf8.substr(start, pos - start));
      continue;
    }
    ++pos;
    if (u >= 0x20 && u != 0x7F && !(u == '\\' && kEscapesBackslash)) {
      out += static_cast<char>(u);
      continue;
    }
    switch (u) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        hex("\\x%02X", u);
    }
  }
  return out;
}

}  // namespace text
