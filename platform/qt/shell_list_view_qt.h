#pragma once

#include <memory>

#include "platform/ui/shell_list_view.h"

class QWidget;

namespace qtui {

// The file list's peer: reads the folder on show into rows, synchronously, at
// every root change and navigation, and never otherwise.
std::unique_ptr<ControlPeer> makeShellListViewPeer(TShellListView& view, QWidget* parent);

// Special folder names and paths as this desktop resolves them.
const ShellNamespace& desktopShellNamespace();

}  // namespace qtui
