#include <utility>

#include "platform/text/legacy_text.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace text {
namespace {

// A character from U+0800 up takes three or four bytes in UTF-8. A text in a
// double-byte set is valid UTF-8 by chance only pair by pair (lead C2-DF,
// trail 80-BF: 图片 is "ͼƬ"), and so reads as characters below U+0800; one
// that also forms a longer sequence needs a run of rare characters.
bool holdsLongSequence(std::string_view utf8) {
  for (const char c : utf8)
    if (static_cast<unsigned char>(c) >= 0xE0) return true;
  return false;
}

bool holdsNonAscii(std::string_view bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

DecodedText asUtf8(std::string_view bytes) {
  DecodedText out;
  out.utf8 = std::string(bytes);
  return out;
}

}  // namespace

DecodedText decodeSettingsFile(std::string_view bytes) {
  if (auto marked = decodeByByteOrderMark(bytes)) return std::move(*marked);
  if (!isValidUtf8(bytes)) return decodeLegacy(bytes);
  // ASCII reads the same in every set; under a UTF-8, single-byte or C
  // locale, valid UTF-8 is UTF-8 (a single-byte text is valid UTF-8 only
  // by a rare accident).
  if (!holdsNonAscii(bytes) || !localeIsLegacyMultibyte() || holdsLongSequence(bytes))
    return asUtf8(bytes);
  // Valid UTF-8 of characters below U+0800 only: as likely a short Chinese
  // name in the legacy set, which the system's own files are written in.
  // UTF-8 only where that set cannot read it.
  DecodedText legacy = decodeLegacy(bytes);
  if (!legacy.undecodable.empty()) return asUtf8(bytes);
  return legacy;
}

}  // namespace text
