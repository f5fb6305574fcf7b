#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes one code point at pos and advances pos; an invalid or truncated
// sequence yields kReplacementChar and advances by one byte.
char32_t decodeUtf8(std::string_view s, std::size_t& pos);
void appendUtf8(std::string& out, char32_t cp);
// Valid UTF-8 is returned as it is; every invalid byte becomes U+FFFD.
std::string sanitizeUtf8(std::string_view s);
bool isValidUtf8(std::string_view s);
// Escapes control characters (\n, \r, \t, \xNN) of UTF-8 text for display.
std::string escapeControls(std::string_view utf8);
// True when s is valid UTF-8 holding nothing escapeControls would escape, so
// that escapeControls(sanitizeUtf8(s)) is s itself.
bool isPlainUtf8(std::string_view s);

}  // namespace text
