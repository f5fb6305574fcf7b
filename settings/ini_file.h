#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/fs/whole_file.h"
#include "platform/text/text.h"

namespace settings {

// A read-only INI file with the reading rules of the Windows profile functions.
// The file is read once, on construction; a missing or unreadable file reads as
// an empty one. Text is UTF-8 inside: the bytes are decoded with
// text::decodeSettingsFile (byte-order marks; then UTF-8 or the legacy code
// page, whichever the bytes are; see there for a text that is both).
//
// Line rules:
// - CR LF, LF and a lone CR each end a line, and CR CR LF is one line end (as
//   a file saved twice through a text-mode writer has); blanks (space, tab)
//   before and after a line's content do not count;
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

  using FileState = fsys::WholeFile::State;
  // Whether the file was there and could be read, and why not.
  FileState State() const { return state_; }
  const std::string& Reason() const { return reason_; }

  // Section and key names match without regard to letter case (blanks around
  // the names asked for do not count, as in the file); only the first
  // section of a name is searched, and its first key of a name wins. One pair
  // of the same quote (" or ') enclosing a value of two or more characters is
  // removed; the value is then cut to kMaxValueLength characters, and at its
  // first NUL, as the profile reader hands a value over as a C string (so
  // "..<NUL>x" is ".."). A missing
  // file, section or key gives defaultValue, which is delivered as given.
  // A value that holds a byte no rule of the decoding could read raises
  // Exception, naming the key and the byte's offset in the file: such a
  // value is never delivered. cut, when given, tells whether the length cut
  // shortened what is delivered.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue, bool* cut = nullptr) const;

  // The path the file was read from, as messages name it.
  const std::string& Path() const { return path_; }

 private:
  struct Key {
    std::string name;        // lower-cased
    std::string value;       // raw, trimmed
    std::size_t textOffset;  // where the value starts in the decoded text
  };
  struct Section {
    std::string name;  // lower-cased
    std::vector<Key> keys;
  };

  void parse(const std::string& text);
  // The first undecodable byte within [begin, end) of the decoded text, if any.
  const text::Undecodable* undecodableIn(std::size_t begin, std::size_t end) const;

  std::string path_;
  FileState state_ = FileState::Read;
  std::string reason_;
  std::vector<Section> sections_;
  std::vector<text::Undecodable> undecodable_;
  std::vector<unsigned char> undecodableBytes_;  // the file's byte of each
};

// What the start-up says of a settings file that is not there or cannot be
// read, naming it by shownPath, with the reason; empty when it was read.
std::string SettingsFileProblem(const IniFile& ini, const std::string& shownPath);

}  // namespace settings
