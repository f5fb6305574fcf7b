#include "browser/folder_browser.h"

namespace browser {

std::string TwoDigitDay(int day) {
  std::string text = std::to_string(day);
  if (day < 10) text.insert(0, 1, '0');
  return text;
}

std::string DayFolder(const std::string& baseDir, TDateTime today) {
  return baseDir + TwoDigitDay(DayOf(today));
}

void AddFolderEntry(TTreeView& folderList, const std::string& name) {
  folderList.Items().Add(folderList.Selected(), name);
}

void ShowDayFolder(TShellListView& fileList, const std::string& baseDir, TDateTime now) {
  fileList.SetRoot(DayFolder(baseDir, now));
}

void ShowSelectedFolder(const TTreeView& folderList, TShellListView& fileList,
                        const std::string& baseDir) {
  const TTreeNode* entry = folderList.Selected();
  if (entry == nullptr) return;
  fileList.SetRoot(baseDir + entry->Text());
}

std::optional<std::string> FolderToClean(const TShellListView& fileList,
                                         const std::string& baseDir) {
  const std::string& root = fileList.Root();
  // Every root text the program sets starts with the base directory; only the
  // file list's own first one, a special folder name, does not.
  if (baseDir.empty() || root.compare(0, baseDir.size(), baseDir) != 0) return std::nullopt;
  return root;
}

}  // namespace browser
