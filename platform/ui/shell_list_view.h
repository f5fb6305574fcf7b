#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/controls.h"

// One row of the file list, as the shell describes the item.
struct ShellItem {
  // The name fit to show: a name the system holds as bytes that are no text
  // is shown escaped, as the log shows it.
  std::string name;
  // The full path as the system names it (on POSIX its bytes, which may be
  // no UTF-8): everything done to the item goes by it.
  std::string path;
  bool folder = false;
  std::uint64_t size = 0;
  // Last modification, milliseconds since 1970-01-01 UTC.
  std::int64_t modifiedMs = 0;
  // The shell's name for the kind of item ("文件夹", "PNG 图像"...).
  std::string typeName;
  bool operator==(const ShellItem&) const = default;
};

// What the system's shell knows of folders. The back end provides it; every
// call is synchronous.
class ShellNamespace {
 public:
  virtual ~ShellNamespace() = default;
  // The folder (or file) a root text names: a special folder name in any
  // letter case, or a path as the file system spells it (text::toNativePath
  // of the root text), which the shell takes in the plain spelling of
  // plainPath, as the purge takes its extended one. Nothing when the text
  // names nothing.
  virtual std::optional<std::string> resolve(const std::string& rootText) const = 0;
  // The items of a folder, folders first, then in the shell's order by name,
  // hidden ones left out. Empty when the path is no folder or cannot be read.
  virtual std::vector<ShellItem> list(const std::string& folder) const = 0;
  // The folder that holds this one; nothing at the top of the file system.
  virtual std::optional<std::string> parentOf(const std::string& folder) const = 0;
  // Whether the path names a folder now.
  virtual bool isFolder(const std::string& path) const = 0;
  // Renames the item in its folder; the renamed item, or nothing when the
  // system refused (the name exists, is malformed, no permission...).
  virtual std::optional<ShellItem> rename(const ShellItem& item,
                                          const std::string& newName) const = 0;
  // Why the shell cannot show a folder at path that the file system may
  // hold (a path longer than the shell takes), in the user's language;
  // empty when nothing stops it.
  virtual std::string cannotShow(const std::string& path) const {
    static_cast<void>(path);
    return {};
  }
};

enum TShellObjectType : unsigned { otFolders = 1, otNonFolders = 2, otHidden = 4 };
enum class TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

// The file list: shows the items of one folder of the shell.
//
// The root text names the chosen folder; the folder on show starts there and
// moves as the user navigates, which leaves the root text alone. The folder on
// show is read synchronously at every root change and navigation and at
// Refresh(), never otherwise: nothing watches it.
class TShellListView : public TWinControl {
 public:
  using TWinControl::TWinControl;

  // The root text: a special folder name or a path.
  const std::string& Root() const { return root_; }
  // The root change. The same text (letters a-z matching A-Z) changes nothing,
  // not even the folder on show. A text that does not resolve puts the
  // previous text back, leaves the rows alone and raises Exception "Error
  // setting path: "<text>"", or "文件列表无法显示 "<text>"：<why>" where the
  // shell says it cannot show such a path.
  void SetRoot(const std::string& text);

  // The folder whose items are on show.
  const std::string& FolderOnShow() const { return folderOnShow_; }
  // Its items as last read.
  const std::vector<ShellItem>& Items() const { return items_; }
  // How many times a folder was read (a change of the rows); tests watch it.
  int ReadCount() const { return readCount_; }

  // Navigation: shows another folder, the root text stays. A folder that is
  // gone by now leaves the folder on show and reads it again; so does one the
  // shell cannot show, which then raises Exception as SetRoot does.
  void Navigate(const std::string& folder);
  // Shows the parent of the folder on show; false at the top.
  bool GoUp();
  // Reads the folder on show again.
  void Refresh();
  // Renames the item at index on disk. An empty name or the old one is
  // dropped silently; a name the shell refuses raises Exception
  // "Rename to <name> failed" and the item keeps its old name.
  void RenameItem(int index, const std::string& newName);

  // The shell of the back end; the root text is read from it at once.
  void setNamespace(const ShellNamespace* shell);
  const ShellNamespace* shellNamespace() const { return shell_; }

  unsigned ObjectTypes() const { return objectTypes_; }
  bool Sorted() const { return true; }
  bool ReadOnly() const { return false; }
  bool HideSelection() const { return false; }
  TViewStyle ViewStyle() const { return TViewStyle::vsReport; }
  bool AutoNavigate() const { return true; }
  bool AutoContextMenus() const { return true; }
  bool AutoRefresh() const { return false; }

  // From the peer, each at the framework's boundary (an error reaches the
  // error box): the user opened the folder at index, went up, pressed F5,
  // finished editing a name.
  void userOpenFolder(int index);
  void userGoUp();
  void userRefresh();
  void userRename(int index, const std::string& newName);

 private:
  void read();

  std::string root_ = "rfDesktop";
  std::string folderOnShow_;
  std::vector<ShellItem> items_;
  int readCount_ = 0;
  const ShellNamespace* shell_ = nullptr;
  unsigned objectTypes_ = otFolders | otNonFolders;
};

// Same length and bytes, letters a to z matching A to Z.
bool sameRootText(const std::string& a, const std::string& b);

// The name a copy of the item `name` gets in a folder where taken(name) says
// which names are used, as Windows' shell gives it: the name itself when
// free, else "报告 - 副本.txt", then "报告 - 副本 (2).txt" and on. A folder's
// name has no extension, nor has a name whose only dot leads it.
std::string freeCopyName(const std::string& name, bool folder,
                         const std::function<bool(const std::string&)>& taken);
