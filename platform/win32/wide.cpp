#include "platform/win32/wide.h"

#include <windows.h>

#include "platform/fs/path.h"
#include "platform/text/utf8.h"

namespace win32 {

std::wstring widen(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t cp;
    const auto lead = static_cast<unsigned char>(utf8[pos]);
    // A WTF-8 surrogate (ED A0..BF xx): decodeUtf8 rejects it, we keep it.
    if (lead == 0xED && pos + 2 < utf8.size() &&
        (static_cast<unsigned char>(utf8[pos + 1]) & 0xE0) == 0xA0 &&
        (static_cast<unsigned char>(utf8[pos + 2]) & 0xC0) == 0x80) {
      cp = 0xD000 | ((static_cast<unsigned char>(utf8[pos + 1]) & 0x3F) << 6) |
           (static_cast<unsigned char>(utf8[pos + 2]) & 0x3F);
      pos += 3;
    } else {
      cp = text::decodeUtf8(utf8, pos);
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
  }
  return out;
}

std::string narrow(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t cp = static_cast<char16_t>(wide[i]);
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < wide.size()) {
      const char32_t low = static_cast<char16_t>(wide[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    // A lone surrogate is written like a code point (WTF-8).
    text::appendUtf8(out, cp);
  }
  return out;
}

std::wstring extendedPath(std::string_view utf8Path) {
  if (utf8Path.empty()) return {};
  std::string extended = ::extendedPath(utf8Path);
  if (extended.empty()) {
    // Not absolute: the system's current folder comes first, as for every
    // path without the prefix.
    const std::wstring wide = widen(utf8Path);
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return wide;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return wide;
    full.resize(length);
    extended = ::extendedPath(narrow(full));
    if (extended.empty()) return full;
  }
  return widen(extended);
}

std::string systemMessage(unsigned long error) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return "Error " + std::to_string(error);
  std::wstring_view message(buffer, length);
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.remove_suffix(1);
  std::string out = narrow(message);
  LocalFree(buffer);
  return out;
}

bool runningUnderWine() {
  static const bool wine = [] {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

}  // namespace win32
