#include "platform/ui/shell_list_view.h"

#include "platform/error.h"
#include "platform/fs/path.h"
#include "platform/text/text.h"

bool sameRootText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  const auto fold = [](char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

namespace {

std::string cannotShowText(const std::string& shownPath, const std::string& why) {
  return "文件列表无法显示 \"" + shownPath + "\"：" + why;
}

}  // namespace

void TShellListView::SetRoot(const std::string& text) {
  if (sameRootText(text, root_)) return;
  const std::string previous = root_;
  root_ = text;
#ifdef _WIN32
  // A bare drive ("C:") means its root folder, and the root text says so.
  if (!root_.empty() && root_.back() == ':') root_ += '\\';
#endif
  std::optional<std::string> folder;
  // The text is UTF-8, as the settings gave it; the shell takes the file
  // system's spelling.
  // A NUL would cut the path short where the shell reads it.
  const std::string path = text::toNativePath(root_);
  if (shell_ != nullptr && !root_.empty() && !holdsNul(root_)) folder = shell_->resolve(path);
  if (!folder) {
    root_ = previous;
    if (shell_ != nullptr && !path.empty())
      if (const std::string why = shell_->cannotShow(path); !why.empty())
        throw Exception(cannotShowText(text, why));
    throw Exception("Error setting path: \"" + text + "\"");
  }
  folderOnShow_ = *folder;
  notify(Change::Root);
  read();
}

void TShellListView::setNamespace(const ShellNamespace* shell) {
  shell_ = shell;
  folderOnShow_.clear();
  if (shell_ != nullptr) {
    if (auto folder = shell_->resolve(text::toNativePath(root_))) folderOnShow_ = *folder;
  }
  read();
}

void TShellListView::read() {
  if (shell_ != nullptr && !folderOnShow_.empty()) {
    items_ = shell_->list(folderOnShow_);
  } else {
    items_.clear();
  }
  ++readCount_;
  notify(Change::Items);
}

void TShellListView::Navigate(const std::string& folder) {
  if (shell_ != nullptr && shell_->isFolder(folder)) {
    folderOnShow_ = folder;
    read();
    return;
  }
  read();
  if (shell_ != nullptr && !folder.empty())
    if (const std::string why = shell_->cannotShow(folder); !why.empty())
      throw Exception(cannotShowText(text::displayName(folder), why));
}

bool TShellListView::GoUp() {
  if (shell_ == nullptr || folderOnShow_.empty()) return false;
  const auto parent = shell_->parentOf(folderOnShow_);
  if (!parent) return false;
  Navigate(*parent);
  return true;
}

void TShellListView::Refresh() {
  read();
}

void TShellListView::RenameItem(int index, const std::string& newName) {
  if (index < 0 || index >= static_cast<int>(items_.size()) || shell_ == nullptr) return;
  ShellItem& item = items_[static_cast<std::size_t>(index)];
  if (newName.empty() || newName == item.name) return;
  auto renamed = shell_->rename(item, newName);
  if (!renamed) throw Exception("Rename to " + newName + " failed");
  // The row keeps its place until the folder is read again.
  item = std::move(*renamed);
  notify(Change::Items);
}

void TShellListView::userOpenFolder(int index) {
  dispatch([this, index] {
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    const ShellItem item = items_[static_cast<std::size_t>(index)];
    if (item.folder) Navigate(item.path);
  });
}

void TShellListView::userGoUp() {
  dispatch([this] { GoUp(); });
}

void TShellListView::userRefresh() {
  dispatch([this] { Refresh(); });
}

void TShellListView::userRename(int index, const std::string& newName) {
  dispatch([this, index, newName] { RenameItem(index, newName); });
}

std::string freeCopyName(const std::string& name, bool folder,
                         const std::function<bool(const std::string&)>& taken) {
  if (!taken(name)) return name;
  const std::size_t dot = folder ? std::string::npos : name.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && dot > 0;
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : std::string();
  for (int n = 1;; ++n) {
    std::string candidate = stem + " - 副本";
    if (n > 1) candidate += " (" + std::to_string(n) + ")";
    candidate += extension;
    if (!taken(candidate)) return candidate;
  }
}
