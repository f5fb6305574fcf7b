#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <utility>

#include "platform/text/legacy_text.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace text {
namespace {

bool localeIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Converts bytes in the character set to UTF-8; a byte the set cannot decode
// becomes U+FFFD, noted in out, and the conversion goes on after it. False
// when iconv does not know the set.
bool convertToUtf8(const char* charset, std::string_view bytes, DecodedText& out) {
  iconv_t cd = iconv_open("UTF-8", charset);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open says it failed with (iconv_t)-1.
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in(bytes);
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.utf8.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    // EILSEQ: no character starts here; EINVAL: the input ends inside one.
    if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
      out.undecodable.push_back({out.utf8.size(), static_cast<std::size_t>(inPtr - in.data())});
      appendUtf8(out.utf8, kReplacementChar);
      ++inPtr;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return true;
}

// Converts from the locale's character set to UTF-8, for display: a byte it
// cannot decode shows as U+FFFD.
std::string localeToUtf8(std::string_view bytes) {
  if (localeIsUtf8()) return sanitizeUtf8(bytes);
  DecodedText out;
  if (!convertToUtf8(nl_langinfo(CODESET), bytes, out)) return sanitizeUtf8(bytes);
  return std::move(out.utf8);
}

}  // namespace

// GBK, GB18030, Big5, EUC-JP...: a multibyte set of the legacy code pages, in
// which the files of the target systems are written.
bool localeIsLegacyMultibyte() {
  return MB_CUR_MAX > 1 && !localeIsUtf8();
}

DecodedText decodeLegacy(std::string_view bytes) {
  DecodedText out;
  if (localeIsLegacyMultibyte() && convertToUtf8(nl_langinfo(CODESET), bytes, out)) return out;
  out = {};
  // Else the code page of the target systems.
  if (convertToUtf8("GB18030", bytes, out)) return out;
  out = {};
  appendCheckedUtf8(out, bytes, 0);
  return out;
}

std::string toNativePath(std::string_view utf8) {
  if (localeIsUtf8()) return std::string(utf8);
  iconv_t cd = iconv_open(nl_langinfo(CODESET), "UTF-8");
  // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open says it failed with (iconv_t)-1.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);
  std::string in(utf8);
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  // No character set takes more than four bytes for a character.
  std::string out(in.size() * 4 + 4, '\0');
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  // A name the locale's set cannot spell (any non-ASCII one under the C
  // locale) keeps its UTF-8 bytes as a whole, the spelling it was given in.
  if (rc == static_cast<std::size_t>(-1)) return std::string(utf8);
  out.resize(out.size() - outLeft);
  return out;
}

std::string toLowerLocale(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = decodeUtf8(utf8, pos);
    appendUtf8(out, static_cast<char32_t>(std::towlower(static_cast<wint_t>(cp))));
  }
  return out;
}

std::string displayName(std::string_view nativeName) {
  std::string out;
  DisplayNames().append(out, nativeName);
  return out;
}

DisplayNames::DisplayNames() : localeIsUtf8_(localeIsUtf8()) {}

void DisplayNames::append(std::string& out, std::string_view nativeName) const {
  // Nearly every name is shown as it is: those skip the copies through the
  // converters.
  if (localeIsUtf8_ && isPlainUtf8(nativeName))
    out.append(nativeName);
  else
    out.append(escapeControls(localeToUtf8(nativeName)));
}

}  // namespace text
