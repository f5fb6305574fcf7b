#pragma once

#include <optional>
#include <string>

#include "platform/time/date_time.h"
#include "platform/ui/shell_list_view.h"
#include "platform/ui/tree_view.h"

// The folder list on the left and the file list beside it. The list's
// entries carry nothing but their text: a click joins the base directory and
// the entry's text as it is now (edited in place or not) and never looks the
// configured folders up again.
namespace browser {

// The day of the month in two digits: "01" to "09", then "10" to "31".
std::string TwoDigitDay(int day);
// BaseDir + the two-digit day of `today`.
std::string DayFolder(const std::string& baseDir, TDateTime today);

// Appends an entry with the name as its text at the end of the top level: the
// framework's append after the selected entry, which is none or a top-level one.
void AddFolderEntry(TTreeView& folderList, const std::string& name);

// The last step of start-up: the file list shows today's day folder. Raises
// the file list's "Error setting path" when that folder does not resolve.
void ShowDayFolder(TShellListView& fileList, const std::string& baseDir, TDateTime now);

// The click on the folder list: BaseDir + the selected entry's text becomes
// the root text. Nothing when no entry is selected.
void ShowSelectedFolder(const TTreeView& folderList, TShellListView& fileList,
                        const std::string& baseDir);

// What "删除当前" cleans: the root text, when it is a folder of the base
// directory. A special folder name (the desktop, before any folder was chosen)
// is none, and gives nothing.
std::optional<std::string> FolderToClean(const TShellListView& fileList,
                                         const std::string& baseDir);

}  // namespace browser
