#pragma once

#include <windows.h>

#include <memory>

#include "platform/ui/forms.h"

// The taskbar button's progress state while a clean runs.
enum class TaskbarState {
  Idle,       // no progress shown
  Busy,       // a clean runs: indeterminate
  CloseHeld,  // a close waits for the clean: paused
};

class TaskbarProgress {
 public:
  virtual ~TaskbarProgress() = default;
  // button: the window that carries the taskbar button.
  virtual void show(HWND button, TaskbarState state) = 0;
};

// Through the shell's ITaskbarList3; nothing where the shell has none.
std::unique_ptr<TaskbarProgress> makeShellTaskbarProgress();

// The Win32 back end of the ui layer: the form and its controls in the
// system's own controls. COM (OleInitialize) and the common controls must be
// initialised first (wWinMain). `showCommand` is the show state the program
// was started with (wWinMain's last argument).
std::unique_ptr<UiBackend> makeWin32UiBackend(
    int showCommand, std::unique_ptr<TaskbarProgress> taskbar = makeShellTaskbarProgress());
