#include "purge/log_line.h"

#include <array>
#include <string>

#include "platform/fs/path.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace purge {

std::string_view extensionOf(std::string_view name) {
  // UTF-8 never has a dot or a delimiter inside a multi-byte character, so a
  // byte scan is a character scan. A delimiter cannot stand in a listed name;
  // it is looked for so that a path given here still works. A plain loop, as
  // this runs for every file (find_last_of makes a call per byte).
  for (std::size_t at = name.size(); at-- > 0;) {
    const char c = name[at];
    if (c == '.') return name.substr(at);
    if (isPathDelimiter(c)) return {};
#ifdef _WIN32
    if (c == ':') return {};  // "C:name" has no folder delimiter either
#endif
  }
  return {};
}

namespace {

bool isPurgedLowerCase(std::string_view lower) {
  static constexpr std::array<std::string_view, 4> kAlwaysPurged = {".exe", ".db", ".hht", ".bat"};
  for (const std::string_view purged : kAlwaysPurged)
    if (lower == purged) return true;
  return false;
}

bool isAscii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

bool isAlwaysPurged(std::string_view extension) {
  // Asked for every file, so an ASCII extension is lower-cased without the
  // locale: A to Z lower to a to z in every locale except I (dotless in
  // Turkish), and no purged extension holds an i, so the answer is the same.
  char lower[4];
  if (extension.size() <= sizeof lower) {
    std::size_t i = 0;
    for (; i < extension.size(); ++i) {
      const char c = extension[i];
      if (static_cast<unsigned char>(c) >= 0x80) break;
      lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (i == extension.size()) return isPurgedLowerCase(std::string_view(lower, i));
  } else if (isAscii(extension)) {
    return false;  // longer than any purged extension
  }
  return isPurgedLowerCase(text::toLowerLocale(extension));
}

std::string displayPath(std::string_view path) {
  return text::escapeControls(text::sanitizeUtf8(path));
}

namespace {

constexpr std::string_view kDateTag = "\u3000日期：[";
constexpr std::string_view kFailedTag = "\u3000删除失败：";
constexpr std::string_view kForetoldFailureTag = "\u3000删除将失败：";

void appendDate(std::string& line, std::int64_t fileMs) {
  line.append(kDateTag);
  AppendIsoDateOfMilliseconds(line, fileMs);
  line.push_back(']');
}

}  // namespace

std::string deletedLine(std::string_view folder, std::string_view name, TDateTime fileDate) {
  std::string line;
  line.reserve(folder.size() + name.size() + 32);
  line.append(folder).append(name);
  appendDate(line, DateTimeToMilliseconds(fileDate));
  return line;
}

std::string failedLine(std::string_view folder, std::string_view name, TDateTime fileDate,
                       std::string_view reason) {
  return deletedLine(folder, name, fileDate).append(kFailedTag).append(reason);
}

void appendFileLine(std::string& line, std::string_view folder, std::string_view nativeName,
                    std::int64_t fileMs, const fsys::Outcome& outcome,
                    const text::DisplayNames& names, bool dryRun) {
  const std::string_view failedTag = dryRun ? kForetoldFailureTag : kFailedTag;
  // Rounded up, so that a string refilled for the next line mostly fits it.
  const std::size_t size = line.size() + folder.size() + nativeName.size() + 32 +
                           (outcome.ok() ? 0 : failedTag.size() + outcome.reason.size());
  if (line.capacity() < size) line.reserve((size + 63) / 64 * 64);
  line.append(folder);
  names.append(line, nativeName);
  appendDate(line, fileMs);
  if (!outcome.ok()) line.append(failedTag).append(outcome.reason);
}

void appendSkippedLine(std::string& line, std::string_view folder, std::string_view reason) {
  line.append(folder).append("\u3000未清理：").append(reason);
}

void appendRemovedLine(std::string& line, std::string_view folder, bool dryRun) {
  line.append(folder).append(dryRun ? "\u3000空文件夹，删除" : "\u3000空文件夹，已删除");
}

void appendNotRemovedLine(std::string& line, std::string_view folder, std::string_view reason,
                          bool dryRun) {
  line.append(folder).append(dryRun ? "\u3000将无法删除：" : "\u3000未删除：").append(reason);
}

void appendNotCreatedLine(std::string& line, std::string_view folder, std::string_view reason,
                          bool dryRun) {
  line.append(folder).append(dryRun ? "\u3000将无法创建：" : "\u3000未能创建：").append(reason);
}

void appendUnforeseenLine(std::string& line, std::string_view folder, std::string_view reason) {
  line.append(folder).append("\u3000演习无法预知：").append(reason);
}

void appendWouldCreateLine(std::string& line, std::string_view folder) {
  line.append(folder).append("\u3000不存在，将创建");
}

void appendBaseDirectoryLine(std::string& line, std::string_view folder) {
  line.append(folder).append("\u3000是基础目录，基础目录从不清理");
}

void appendAccessChangeLine(std::string& line, std::string_view folder, std::string_view change,
                            bool listed) {
  line.append(folder).append("\u3000清理前将修改权限：").append(change);
  if (!listed) line.append("；演习不修改，无法预知其中的文件");
}

void appendForetoldReason(std::string& line, std::string_view extension, bool alwaysPurged,
                          int dateType, std::int64_t age, int daysToKeep) {
  if (alwaysPurged) {
    line.append("\u3000扩展名 ").append(text::displayName(extension)).append("，总是删除");
    return;
  }
  line.append(dateType == 0 ? "\u3000创建日期" : "\u3000修改日期");
  line.append("，").append(std::to_string(age)).append(" 天 > 保留 ");
  line.append(std::to_string(daysToKeep)).append(" 天");
}

}  // namespace purge
