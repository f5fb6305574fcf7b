#include "settings/folder_set.h"

#include <cctype>
#include <string_view>

#include "platform/error.h"
#include "platform/text/text.h"

namespace settings {
namespace {

bool isDelimiter(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::Windows && c == '\\');
}

bool hasDrive(std::string_view path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 &&
         path[1] == ':';
}

// The folder part of a path, up to and including its last delimiter.
std::string_view folderPart(std::string_view path, PathStyle style) {
  for (std::size_t at = path.size(); at-- > 0;)
    if (isDelimiter(path[at], style)) return path.substr(0, at + 1);
  return {};
}

// What a Windows path that opens with one delimiter ("\daily") hangs from,
// taken from the settings file: its drive ("C:"), or its server and share
// ("\\server\share"); empty when it has neither.
std::string_view rootOf(std::string_view file) {
  if (hasDrive(file)) return file.substr(0, 2);
  if (file.size() < 2 || !isDelimiter(file[0], PathStyle::Windows) ||
      !isDelimiter(file[1], PathStyle::Windows))
    return {};
  std::size_t at = 2;
  for (int delimiters = 0; at < file.size(); ++at)
    if (isDelimiter(file[at], PathStyle::Windows) && ++delimiters == 2) break;
  return file.substr(0, at);
}

// Whether the path names the same place from any current folder: on
// Windows a drive path (C:\), or one that opens with two delimiters (UNC,
// \\?\, \\.\); on POSIX one that opens with '/'.
bool isAbsolute(std::string_view path, PathStyle style) {
  if (style == PathStyle::Posix) return !path.empty() && path.front() == '/';
  if (hasDrive(path)) return path.size() > 2 && isDelimiter(path[2], style);
  return path.size() >= 2 && isDelimiter(path[0], style) && isDelimiter(path[1], style);
}

// The base directory a relative "dir" names: the settings file's folder is
// the one its author sees, where the current folder is whatever started the
// program (the scheduler's is the system folder).
std::string resolved(const std::string& dir, std::string_view settingsFile, PathStyle style) {
  if (isAbsolute(dir, style)) return dir;
  const std::string_view folder = folderPart(settingsFile, style);
  if (folder.empty()) return dir;  // no folder to take it from
  if (style == PathStyle::Windows) {
    if (hasDrive(dir)) {
      // "Z:daily": below the current folder of drive Z:, which only the
      // settings file's own drive can stand for.
      if (!hasDrive(settingsFile) || std::toupper(static_cast<unsigned char>(dir[0])) !=
                                         std::toupper(static_cast<unsigned char>(settingsFile[0])))
        throw Exception("\"dir\" 的值 " + dir + " 是相对于驱动器 " + dir.substr(0, 2) +
                        " 的当前文件夹的路径，而设置文件 " + text::displayName(settingsFile) +
                        " 不在这个驱动器上：请在 \"dir\" 中写出完整路径");
      return resolved(dir.substr(2), settingsFile, style);
    }
    if (isDelimiter(dir[0], style)) {
      const std::string_view root = rootOf(settingsFile);
      return root.empty() ? dir : std::string(root) + dir;
    }
  }
  std::string_view rest(dir);
  // "./daily" is "daily"; the folder's own delimiter ends it already.
  while (rest.size() >= 2 && rest[0] == '.' && isDelimiter(rest[1], style)) {
    rest.remove_prefix(2);
    while (!rest.empty() && isDelimiter(rest[0], style)) rest.remove_prefix(1);
  }
  if (rest == ".") rest = {};
  return std::string(folder) + std::string(rest);
}

}  // namespace

void CompleteBaseDir(std::string& baseDir, const std::string& settingsFile, PathStyle style) {
  if (baseDir.empty())
    throw Exception("未设置基础目录：请在 " + text::displayName(settingsFile) +
                    " 的 [config] 中填写 \"dir\"");
  baseDir = resolved(baseDir, settingsFile, style);
  const char delimiter = style == PathStyle::Windows ? '\\' : '/';
  if (baseDir.back() != delimiter) baseDir += delimiter;
}

}  // namespace settings
