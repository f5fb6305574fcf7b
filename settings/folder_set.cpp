#include "settings/folder_set.h"

#include <cctype>
#include <string_view>

#include "platform/error.h"
#include "platform/fs/path.h"
#include "platform/text/text.h"

namespace settings {
namespace {

#ifdef _WIN32
bool hasDrive(std::string_view path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 &&
         path[1] == ':';
}

// What a path that opens with one delimiter ("\daily") hangs from, taken from
// the settings file: its drive ("C:"), or its server and share
// ("\\server\share"); empty when it has neither.
std::string_view rootOf(std::string_view file) {
  if (hasDrive(file)) return file.substr(0, 2);
  if (file.size() < 2 || !isPathDelimiter(file[0]) || !isPathDelimiter(file[1])) return {};
  std::size_t at = 2;
  for (int delimiters = 0; at < file.size(); ++at)
    if (isPathDelimiter(file[at]) && ++delimiters == 2) break;
  return file.substr(0, at);
}
#endif

// The base directory a relative "dir" names: the settings file's folder is
// the one its author sees, where the current folder is whatever started the
// program (the scheduler's is the system folder).
std::string resolved(const std::string& dir, std::string_view settingsFile) {
  const std::string_view folder = folderOf(settingsFile);
  if (folder.empty()) return dir;  // no folder to take it from
#ifdef _WIN32
  if (hasDrive(dir)) {
    if (dir.size() > 2 && isPathDelimiter(dir[2])) return dir;
    // "Z:daily": below the current folder of drive Z:, which only the
    // settings file's own drive can stand for.
    if (!hasDrive(settingsFile) || std::toupper(static_cast<unsigned char>(dir[0])) !=
                                       std::toupper(static_cast<unsigned char>(settingsFile[0])))
      throw Exception("\"dir\" 的值 " + dir + " 是相对于驱动器 " + dir.substr(0, 2) +
                      " 的当前文件夹的路径，而设置文件 " + text::displayName(settingsFile) +
                      " 不在这个驱动器上：请在 \"dir\" 中写出完整路径");
    return resolved(dir.substr(2), settingsFile);
  }
  if (isPathDelimiter(dir[0])) {
    if (dir.size() > 1 && isPathDelimiter(dir[1])) return dir;  // \\server\share, \\?\ ...
    const std::string_view root = rootOf(settingsFile);
    return root.empty() ? dir : std::string(root) + dir;
  }
#else
  if (isPathDelimiter(dir[0])) return dir;
#endif
  std::string_view rest(dir);
  // "./daily" is "daily"; the folder's own delimiter ends it already.
  while (rest.size() >= 2 && rest[0] == '.' && isPathDelimiter(rest[1])) {
    rest.remove_prefix(2);
    while (!rest.empty() && isPathDelimiter(rest[0])) rest.remove_prefix(1);
  }
  if (rest == ".") rest = {};
  return std::string(folder) + std::string(rest);
}

}  // namespace

void CompleteBaseDir(std::string& baseDir, const std::string& settingsFile) {
  if (baseDir.empty())
    throw Exception("未设置基础目录：请在 " + text::displayName(settingsFile) +
                    " 的 [config] 中填写 \"dir\"");
  baseDir = resolved(baseDir, settingsFile);
  if (baseDir.back() != kPathDelimiter) baseDir += kPathDelimiter;
}

}  // namespace settings
