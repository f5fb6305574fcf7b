#pragma once

#include <string>
#include <string_view>

#include "platform/fs/file_system.h"
#include "platform/text/text.h"
#include "platform/time/date_time.h"

namespace purge {

// The extension of a file name: from its last dot to the end, dot included;
// empty when the name has no dot. A name is one path component, so a dot in a
// folder name never counts.
std::string_view extensionOf(std::string_view name);

// ".exe", ".db", ".hht", ".bat": deleted whatever their age. The extension is
// lower-cased in the user's locale first.
bool isAlwaysPurged(std::string_view extension);

// A folder path made fit to show: invalid UTF-8 replaced, control characters
// escaped.
std::string displayPath(std::string_view path);

// The memo line of a deleted file, e.g.
//   /data/05/report.doc　日期：[2024-03-01]
// folder is the display path ending in the delimiter, name the display name.
std::string deletedLine(std::string_view folder, std::string_view name, TDateTime fileDate);

// The memo line of a file the rules selected that the system refused to
// delete: the deleted line, then "　删除失败：" and the system's reason.
std::string failedLine(std::string_view folder, std::string_view name, TDateTime fileDate,
                       std::string_view reason);

// Appends the line for a file by the name the system lists it by, its date
// as DateTimeToMilliseconds gives it, and what its delete did: deletedLine or
// failedLine of its display name, built in one piece (a clean writes one per
// file). A dry run's failure is foretold: "　删除将失败：" and the reason.
void appendFileLine(std::string& line, std::string_view folder, std::string_view nativeName,
                    std::int64_t fileMs, const fsys::Outcome& outcome,
                    const text::DisplayNames& names, bool dryRun = false);

// The lines of a folder, each the folder as shown (without its final
// delimiter) and what became of it:
//   passed over:        "　未清理：" and why
//   emptied, removed:   "　空文件夹，已删除" (a dry run: "　空文件夹，删除")
//   removal refused:    "　未删除：" and the system's reason
//                       (a dry run: "　将无法删除：")
//   creation refused:   "　未能创建：" and the system's reason
//                       (a dry run: "　将无法创建：")
//   missing, made:      a dry run's "　不存在，将创建" (the clean makes it without a line)
void appendSkippedLine(std::string& line, std::string_view folder, std::string_view reason);
// Why a folder was passed over that the walk held when it, or a folder above
// it, was moved out of the base directory: nothing more in it is touched.
inline constexpr std::string_view kMovedOutReason = "已移出基础目录，其中的内容不再处理";
// Why a folder is not walked that is the base directory itself or a folder
// above it, reached again (a bind mount of one).
inline constexpr std::string_view kHoldsBaseReason = "是基础目录或其上级文件夹，不进入";
void appendRemovedLine(std::string& line, std::string_view folder, bool dryRun);
void appendNotRemovedLine(std::string& line, std::string_view folder, std::string_view reason,
                          bool dryRun = false);
void appendNotCreatedLine(std::string& line, std::string_view folder, std::string_view reason,
                          bool dryRun = false);
void appendWouldCreateLine(std::string& line, std::string_view folder);

// A dry run's line for a folder whose fate it cannot foretell, and why:
// "　演习无法预知：" and the reason.
void appendUnforeseenLine(std::string& line, std::string_view folder, std::string_view reason);
// A configured folder that is the base directory itself, named as configured:
//   "　是基础目录，基础目录从不清理"
void appendBaseDirectoryLine(std::string& line, std::string_view folder);

// A dry run's line for a folder whose permissions the clean changes before
// its walk ("0300 → 0700"); when it cannot be listed without the change, the
// line says its files cannot be foretold.
void appendAccessChangeLine(std::string& line, std::string_view folder, std::string_view change,
                            bool listed);

// Why a dry run says a file would go, after its file line: the extension, or
// the deciding date, the age and the days to keep.
void appendForetoldReason(std::string& line, std::string_view extension, bool alwaysPurged,
                          int dateType, std::int64_t age, int daysToKeep);

}  // namespace purge
