#include "settings/ini_file.h"

#include <string_view>

#include "platform/error.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace settings {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string foldCase(std::string_view name) {
  return text::toLowerLocale(name);
}

// The first count characters of s, or all of s when it is shorter.
std::string_view firstCharacters(std::string_view s, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < s.size(); ++n) text::decodeUtf8(s, pos);
  return s.substr(0, pos);
}

}  // namespace

IniFile::IniFile(const std::string& path) : path_(path) {
  // Opened by its wide path on Windows, so a folder with a Chinese name is no
  // obstacle.
  const fsys::WholeFile file = fsys::readWholeFile(path);
  state_ = file.state;
  reason_ = file.reason;
  const std::string& bytes = file.bytes;
  text::DecodedText decoded = text::decodeSettingsFile(bytes);
  undecodable_ = std::move(decoded.undecodable);
  for (const text::Undecodable& u : undecodable_)
    undecodableBytes_.push_back(
        u.fileOffset < bytes.size() ? static_cast<unsigned char>(bytes[u.fileOffset]) : 0);
  parse(decoded.utf8);
}

void IniFile::parse(const std::string& text) {
  const std::string_view all(text);
  Section* current = nullptr;
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(start, end - start);
    start = end;
    if (all.compare(start, 3, "\r\r\n") == 0)
      start += 3;
    else if (all.compare(start, 2, "\r\n") == 0)
      start += 2;
    else if (start < all.size())
      ++start;
    line = trimBlanks(line);
    if (line.empty() || line.front() == ';') continue;

    if (line.front() == '[') {
      const std::size_t close = line.rfind(']');
      if (close == std::string_view::npos) continue;
      sections_.push_back({foldCase(trimBlanks(line.substr(1, close - 1))), {}});
      current = &sections_.back();
      continue;
    }

    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || current == nullptr) continue;
    const std::string_view value = trimBlanks(line.substr(equals + 1));
    current->keys.push_back({foldCase(trimBlanks(line.substr(0, equals))), std::string(value),
                             static_cast<std::size_t>(value.data() - all.data())});
  }
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue, bool* cut) const {
  if (cut != nullptr) *cut = false;
  const std::string sectionName = foldCase(trimBlanks(section));
  const std::string keyName = foldCase(trimBlanks(key));
  for (const Section& s : sections_) {
    if (s.name != sectionName) continue;
    for (const Key& k : s.keys) {
      if (k.name != keyName) continue;
      std::string_view value(k.value);
      std::size_t begin = k.textOffset;
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
        ++begin;
      }
      const std::size_t whole = value.size();
      value = firstCharacters(value, kMaxValueLength);
      if (const std::size_t nul = value.find('\0'); nul != std::string_view::npos)
        value = value.substr(0, nul);
      else if (cut != nullptr)
        *cut = value.size() < whole;
      if (const text::Undecodable* u = undecodableIn(begin, begin + value.size())) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X",
                      undecodableBytes_[static_cast<std::size_t>(u - undecodable_.data())]);
        throw Exception("设置文件 " + path_ + " 中 \"" + key + "\" 的值含有无法解码的字节 " + byte +
                        "（文件偏移 " + std::to_string(u->fileOffset) + "）");
      }
      return std::string(value);
    }
    // Only the first section of a name is searched.
    return defaultValue;
  }
  return defaultValue;
}

const text::Undecodable* IniFile::undecodableIn(std::size_t begin, std::size_t end) const {
  for (const text::Undecodable& u : undecodable_)
    if (u.textOffset >= begin && u.textOffset < end) return &u;
  return nullptr;
}

std::string SettingsFileProblem(const IniFile& ini, const std::string& shownPath) {
  switch (ini.State()) {
    case IniFile::FileState::Missing:
      return "找不到设置文件：" + shownPath;
    case IniFile::FileState::Unreadable:
      if (ini.Reason().empty()) return "无法读取设置文件：" + shownPath;
      return "无法读取设置文件：" + shownPath + "（" + ini.Reason() + "）";
    case IniFile::FileState::Read:
      break;
  }
  return {};
}

}  // namespace settings
