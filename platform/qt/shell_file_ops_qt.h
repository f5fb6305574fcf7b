#pragma once

// The file list's file operations from its context menu and keys: the
// clipboard the desktop's file managers share, paste, the trash, the
// properties dialog.

#include <QStringList>

#include <string>
#include <vector>

class QWidget;

namespace qtui::shell {

using Paths = std::vector<std::string>;

// Files on the clipboard in the form the desktop's file managers exchange.
void putFilesOnClipboard(const Paths& paths, bool cut);

struct ClipboardFiles {
  Paths paths;
  bool cut = false;
};
ClipboardFiles filesOnClipboard();

// Copies (or, when they were cut, moves) the files into folder under free
// names; gives the names of those that could not go.
QStringList pasteInto(const std::string& folder, const ClipboardFiles& files);

// Into the desktop's trash; false when the file stays.
bool moveToTrash(const std::string& path);

// The item's properties, in a dialog of the parent's.
void showProperties(QWidget* parent, const std::string& path);

}  // namespace qtui::shell
