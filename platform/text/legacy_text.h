#pragma once

#include <string_view>

#include "platform/text/text.h"

// What the settings file's decoding asks of each back end; the rule that
// chooses between UTF-8 and the legacy set is written once, above them.
namespace text {

// Whether the user's character set is a legacy multibyte one (code page 936,
// 950 or 932; GBK, Big5 or EUC-JP under POSIX), in which a short text can be
// valid UTF-8 by chance.
bool localeIsLegacyMultibyte();

// Decodes bytes in the legacy set a settings file without byte-order mark is
// written in: the ANSI code page on Windows; on POSIX the locale's set when it
// is a legacy multibyte one, else code page 936 (read as its superset GB18030).
DecodedText decodeLegacy(std::string_view bytes);

}  // namespace text
