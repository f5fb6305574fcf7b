#pragma once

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

inline const std::wstring kDateW = L"\u3000日期：[";
inline const std::wstring kFailedW = L"\u3000删除失败：";
inline const std::wstring kSkippedW = L"\u3000未清理：";

}  // namespace log_tags
