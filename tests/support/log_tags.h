#pragma once

#include <algorithm>
#include <string>

// The tags of the log's lines, spelled once for every test: U+3000 (the
// ideographic space) opens each.
namespace log_tags {

// A deleted file: "　日期：[" and then its date, "yyyy-mm-dd]".
inline const std::string kDate = "\u3000日期：[";
// A file that stayed: after the date, "　删除失败：" and the system's reason.
inline const std::string kFailed = "\u3000删除失败：";
// A folder the clean passed over: "　未清理：" and the reason.
inline const std::string kSkipped = "\u3000未清理：";

// What a dry run writes where the clean writes those: a deletion, a removal
// or a creation that the system will refuse.
inline const std::string kForetoldFailed = "\u3000删除将失败：";
inline const std::string kForetoldNotRemoved = "\u3000将无法删除：";
inline const std::string kForetoldNotCreated = "\u3000将无法创建：";

// The line its clean writes where a dry run wrote this one: a file's line
// without why it goes, each foretold outcome as the clean says it. The
// permission changes and the folders made that the dry run foretells have no
// line of the clean's: empty.
inline std::string asTheClean(std::string line) {
  if (line.find("\u3000清理前将修改权限：") != std::string::npos ||
      line.find("\u3000不存在，将创建") != std::string::npos)
    return {};
  const auto swap = [&line](const std::string& from, const std::string& to) {
    if (const std::size_t at = line.find(from); at != std::string::npos)
      line.replace(at, from.size(), to);
  };
  if (const std::size_t date = line.find(kDate); date != std::string::npos) {
    std::size_t end = line.find(']', date) + 1;
    // A system's reason holds no ideographic space: the next one opens why.
    for (const std::string* tag : {&kForetoldFailed, &kFailed})
      if (line.compare(end, tag->size(), *tag) == 0) end = line.find("\u3000", end + tag->size());
    line.erase(std::min(end, line.size()));
    swap(kForetoldFailed, kFailed);
    return line;
  }
  swap("\u3000空文件夹，删除", "\u3000空文件夹，已删除");
  swap(kForetoldNotRemoved, "\u3000未删除：");
  swap(kForetoldNotCreated, "\u3000未能创建：");
  return line;
}

inline const std::wstring kDateW = L"\u3000日期：[";
inline const std::wstring kFailedW = L"\u3000删除失败：";
inline const std::wstring kSkippedW = L"\u3000未清理：";

}  // namespace log_tags
