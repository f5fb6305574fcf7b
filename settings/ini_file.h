#pragma once

#include <string>
#include <utility>
#include <vector>

namespace settings {

// A read-only INI file with the reading rules of the Windows profile functions.
// The file is read once, on construction; a missing or unreadable file reads as
// an empty one. Text is UTF-8 inside: the bytes are decoded with
// text::decodeSettingsFile (UTF-8 after a byte-order mark, else the system's
// code page).
//
// Line rules:
// - lines end in LF or CRLF; blanks (space, tab) before and after a line's
//   content do not count;
// - "[name]" opens a section: the name runs to the last "]" of the line, blanks
//   around it trimmed, anything after that "]" ignored; a line that opens with
//   "[" but has no "]" is ignored;
// - a line whose first character is ";" is a comment;
// - any other line with an "=" is a key: the name before the first "=", the value
//   after it, both trimmed of blanks; a line without "=" is ignored, and so are
//   keys before the first section.
class IniFile {
 public:
  // Longest value delivered, in characters (the profile reader's buffer of 2,048
  // with its terminating zero).
  static constexpr std::size_t kMaxValueLength = 2047;

  explicit IniFile(const std::string& path);

  // Section and key names match without regard to letter case (blanks around
  // the names asked for do not count, as in the file); only the first
  // section of a name is searched, and its first key of a name wins. One pair
  // of the same quote (" or ') enclosing a value of two or more characters is
  // removed; the value is then cut to kMaxValueLength characters. A missing
  // file, section or key gives defaultValue, which is delivered as given.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;

 private:
  struct Section {
    std::string name;                                       // lower-cased
    std::vector<std::pair<std::string, std::string>> keys;  // lower-cased name, raw value
  };

  void parse(const std::string& text);

  std::vector<Section> sections_;
};

}  // namespace settings
