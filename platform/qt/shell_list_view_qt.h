#pragma once

#include <memory>

#include "platform/ui/shell_list_view.h"

class QWidget;

namespace qtui {

// The file list's peer: draws the rows the control read, in report view with
// the system's icons and type names, and turns the user's keys, clicks and
// context menu into navigation and file operations.
std::unique_ptr<ControlPeer> makeShellListViewPeer(TShellListView& view, QWidget* parent);

// Special folder names and paths as this desktop resolves them, and the
// folder listing, read synchronously (nothing is watched).
const ShellNamespace& desktopShellNamespace();

}  // namespace qtui
