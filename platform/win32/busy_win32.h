#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "platform/ui/busy_cursor.h"
#include "platform/ui/busy_loop.h"

namespace win32ui {

// A BusyCursor (platform/ui/busy_cursor.h) is set at once and kept by the
// form for every window under the mouse: whether one lives, the form's
// WM_SETCURSOR answers with it then.
bool busyCursorShown();
HCURSOR busyCursor();

// The busy loop's work for Win32 (see BusyLoop): every message but input, so
// that the windows paint and the system sees the program responding. Mouse
// and keyboard messages are dropped; a WM_QUIT is kept for the loop after.
// The form's procedure holds WM_CLOSE through loop().holdClose().
class Win32BusyEvents : public BusyEvents {
 public:
  Win32BusyEvents();
  ~Win32BusyEvents() override;
  Win32BusyEvents(const Win32BusyEvents&) = delete;
  Win32BusyEvents& operator=(const Win32BusyEvents&) = delete;

  void pump(std::chrono::milliseconds timeout) override;
  void wake() override;
  // A WM_QUIT taken by pump goes back into the queue.
  void repostQuit();

 private:
  HANDLE woken_;
  bool quit_ = false;
  WPARAM quitCode_ = 0;
};

// Whether a message is input that no control may see while work runs.
bool isBusyInput(unsigned message);

}  // namespace win32ui
