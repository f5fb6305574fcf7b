#include <windows.h>

#include "platform/text/legacy_text.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"
#include "platform/win32/wide.h"

namespace text {
namespace {

void undecodable(DecodedText& out, std::size_t fileOffset) {
  out.undecodable.push_back({out.utf8.size(), fileOffset});
  appendUtf8(out.utf8, kReplacementChar);
}

// The ANSI code page, one character at a time: a lead byte takes its trail
// byte with it only when the pair is a character; otherwise the lead byte
// alone is undecodable and the next byte starts afresh.
DecodedText fromAnsiCodePage(std::string_view bytes) {
  const UINT codePage = GetACP();
  DecodedText out;
  out.utf8.reserve(bytes.size() + bytes.size() / 2);
  wchar_t wide[2];
  for (std::size_t pos = 0; pos < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[pos]);
    if (byte < 0x80) {
      out.utf8.push_back(static_cast<char>(byte));
      ++pos;
      continue;
    }
    int length = 1;
    if (IsDBCSLeadByteEx(codePage, byte) && pos + 1 < bytes.size()) length = 2;
    const int units =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data() + pos, length, wide, 2);
    if (units <= 0 || (units == 1 && wide[0] == 0xFFFD)) {
      undecodable(out, pos);
      pos += 1;
      continue;
    }
    out.utf8 += win32::narrow(std::wstring_view(wide, static_cast<std::size_t>(units)));
    pos += static_cast<std::size_t>(length);
  }
  return out;
}

}  // namespace

bool localeIsLegacyMultibyte() {
  const UINT codePage = GetACP();
  CPINFO info{};
  return codePage != CP_UTF8 && GetCPInfo(codePage, &info) && info.MaxCharSize > 1;
}

DecodedText decodeLegacy(std::string_view bytes) {
  return fromAnsiCodePage(bytes);
}

std::string toNativePath(std::string_view utf8) {
  return std::string(utf8);
}

std::string toLowerLocale(std::string_view utf8) {
  std::wstring wide = win32::widen(utf8);
  if (!wide.empty()) CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return win32::narrow(wide);
}

std::string displayName(std::string_view nativeName) {
  std::string out;
  DisplayNames().append(out, nativeName);
  return out;
}

// Names on Windows come from the back end in UTF-8 (a lone surrogate in WTF-8,
// shown as U+FFFD); no locale decides how to show them.
DisplayNames::DisplayNames() : localeIsUtf8_(true) {}

void DisplayNames::append(std::string& out, std::string_view nativeName) const {
  if (isPlainUtf8(nativeName))
    out.append(nativeName);
  else
    out.append(escapeControls(sanitizeUtf8(nativeName)));
}

}  // namespace text
