#include "purge/log_line.h"

#include <array>

#include "platform/fs/path.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace purge {

std::string_view extensionOf(std::string_view name) {
  // UTF-8 never has a dot or a delimiter inside a multi-byte character, so a
  // byte scan is a character scan. A delimiter cannot stand in a listed name;
  // it is looked for so that a path given here still works.
#ifdef _WIN32
  const std::size_t at = name.find_last_of(".\\/:");
#else
  const std::size_t at = name.find_last_of("./");
#endif
  if (at == std::string_view::npos || name[at] != '.') return {};
  return name.substr(at);
}

bool isAlwaysPurged(std::string_view extension) {
  static constexpr std::array<std::string_view, 4> kAlwaysPurged = {".exe", ".db", ".hht", ".bat"};
  if (extension.empty()) return false;
  const std::string lower = text::toLowerLocale(extension);
  for (const std::string_view purged : kAlwaysPurged)
    if (lower == purged) return true;
  return false;
}

std::string displayPath(std::string_view path) {
  return text::escapeControls(text::sanitizeUtf8(path));
}

std::string deletedLine(std::string_view folder, std::string_view name, TDateTime fileDate) {
  std::string line;
  line.reserve(folder.size() + name.size() + 32);
  line.append(folder)
      .append(name)
      .append("\u3000日期：[")
      .append(FormatIsoDate(fileDate))
      .append("]");
  return line;
}

std::string failedLine(std::string_view folder, std::string_view name, TDateTime fileDate,
                       std::string_view reason) {
  return deletedLine(folder, name, fileDate).append("\u3000删除失败：").append(reason);
}

}  // namespace purge
