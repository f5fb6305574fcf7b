#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// One byte of the settings file that no rule could decode; it stands as U+FFFD in the text.
struct Undecodable {
  std::size_t textOffset;  // where its U+FFFD stands in DecodedText::utf8
  std::size_t fileOffset;  // the byte's offset in the file
};
struct DecodedText {
  std::string utf8;
  std::vector<Undecodable> undecodable;  // in file order
};
// Decodes the bytes of the settings file into UTF-8, by the first rule that
// applies: a UTF-8 byte-order mark means UTF-8; a UTF-16 one (little or big
// endian) means UTF-16; bytes that are no valid UTF-8 are in the legacy set
// (the ANSI code page on Windows; on POSIX the locale's set when it is a
// legacy multibyte one, else code page 936 read as its superset GB18030);
// valid UTF-8 is UTF-8, except under a legacy multibyte set (code page 936,
// GBK, Big5, ...) when its every character lies below U+0800 and that set
// reads it too: a short Chinese name in code page 936 is such a text (图片 is
// "ͼƬ"), a Chinese one in UTF-8 never.
DecodedText decodeSettingsFile(std::string_view bytes);
// A UTF-8 path or name from the settings as the file system takes it: the
// locale's encoding on POSIX (identity under a UTF-8 locale); identity on Windows,
// whose back end converts UTF-8 to wide itself.
std::string toNativePath(std::string_view utf8);

// Lower-cases in the user's locale.
std::string toLowerLocale(std::string_view utf8);

// A file name as the system gave it (bytes on POSIX) made fit to show: bytes that
// are not valid in the locale's character set become U+FFFD, and what could
// break, reorder or forge a line is escaped as escapeControls (utf8.h) does.
// The result is UTF-8.
std::string displayName(std::string_view nativeName);

// displayName for many names in a row, as a clean shows one per file: the
// locale's character set is looked up once, when this is made, and a name
// shown as it is gets no copy of its own. Good while the locale stays.
class DisplayNames {
 public:
  DisplayNames();
  // Appends displayName(nativeName) to out.
  void append(std::string& out, std::string_view nativeName) const;

 private:
  bool localeIsUtf8_;
};

}  // namespace text
