#pragma once

#include <optional>
#include <string>

#include "platform/ui/controls.h"

// What the system's shell knows of folders: resolves a root text, a special
// folder name or a path, to the folder it names. The back end provides it.
class ShellNamespace {
 public:
  virtual ~ShellNamespace() = default;
  // The folder (a path) or nothing when the text names none.
  virtual std::optional<std::string> resolve(const std::string& rootText) const = 0;
};

enum TShellObjectType : unsigned { otFolders = 1, otNonFolders = 2, otHidden = 4 };
enum class TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

// The file list: shows the items of one folder of the shell.
class TShellListView : public TWinControl {
 public:
  using TWinControl::TWinControl;

  // The root text: a special folder name or a path.
  const std::string& Root() const { return root_; }
  // The root change. The same text (letters a-z matching A-Z) changes nothing.
  // A text that does not resolve puts the previous text back and raises
  // Exception "Error setting path: "<text>"".
  void SetRoot(const std::string& text);

  // The folder whose items are on show; navigation moves it, not the root.
  const std::string& FolderOnShow() const { return folderOnShow_; }

  void setNamespace(const ShellNamespace* shell) { shell_ = shell; }
  const ShellNamespace* shellNamespace() const { return shell_; }

  unsigned ObjectTypes() const { return objectTypes_; }
  bool Sorted() const { return true; }
  bool ReadOnly() const { return false; }
  bool HideSelection() const { return false; }
  TViewStyle ViewStyle() const { return TViewStyle::vsReport; }
  bool AutoNavigate() const { return true; }
  bool AutoContextMenus() const { return true; }
  bool AutoRefresh() const { return false; }

  // From the peer: the user opened a folder or went up.
  void userNavigated(std::string folder) { folderOnShow_ = std::move(folder); }

 private:
  std::string root_ = "rfDesktop";
  std::string folderOnShow_;
  const ShellNamespace* shell_ = nullptr;
  unsigned objectTypes_ = otFolders | otNonFolders;
};

// Same length and bytes, letters a to z matching A to Z.
bool sameRootText(const std::string& a, const std::string& b);
