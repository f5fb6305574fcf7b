#include "platform/win32/busy_win32.h"

#include <atomic>
#include <system_error>

namespace win32ui {
namespace {

std::atomic<int> busyCursors = 0;

}  // namespace
}  // namespace win32ui

BusyCursor::BusyCursor() : saved_(SetCursor(win32ui::busyCursor())) {
  ++win32ui::busyCursors;
}

BusyCursor::~BusyCursor() {
  --win32ui::busyCursors;
  SetCursor(static_cast<HCURSOR>(saved_));
}

namespace win32ui {

bool busyCursorShown() {
  return busyCursors > 0;
}

HCURSOR busyCursor() {
  return LoadCursorW(nullptr, IDC_WAIT);
}

bool isBusyInput(unsigned message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) ||
         (message >= WM_IME_STARTCOMPOSITION && message <= WM_IME_KEYLAST) ||
         message == WM_IME_CHAR || message == WM_IME_KEYDOWN || message == WM_IME_KEYUP ||
         message == WM_MOUSEHOVER || message == WM_MOUSELEAVE || message == WM_NCMOUSEHOVER ||
         message == WM_NCMOUSELEAVE || message == WM_INPUT || message == WM_CONTEXTMENU ||
         message == WM_APPCOMMAND || message == WM_HOTKEY || message == BM_CLICK;
}

// An auto-reset event: each wake ends one wait.
Win32BusyEvents::Win32BusyEvents() : woken_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  if (woken_ == nullptr)
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category());
}

Win32BusyEvents::~Win32BusyEvents() {
  CloseHandle(woken_);
}

void Win32BusyEvents::pump(std::chrono::milliseconds timeout) {
  // Paints, timer ticks (whose handlers see the program busy and start
  // nothing), messages the system sends; no input.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit_ = true;
      quitCode_ = msg.wParam;
      continue;
    }
    if (isBusyInput(msg.message)) continue;
    DispatchMessageW(&msg);
  }
  (void)MsgWaitForMultipleObjectsEx(1, &woken_, static_cast<DWORD>(timeout.count()), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
}

void Win32BusyEvents::wake() {
  SetEvent(woken_);
}

void Win32BusyEvents::repostQuit() {
  if (!quit_) return;
  quit_ = false;
  PostQuitMessage(static_cast<int>(quitCode_));
}

}  // namespace win32ui
