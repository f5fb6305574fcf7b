// The Win32 window during a long job of a handler: it paints and answers the
// system while the job runs on a thread of its own, takes no input, starts no
// timer handler, keeps a close until the job is done, and shows the busy
// cursor; the close shows at once that it was taken. On real windows (a
// display is needed).
#include <windows.h>

#include <ole2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/forms.h"
#include "platform/ui/std_controls.h"
#include "platform/ui/timer.h"
#include "platform/win32/ui_backend_win32.h"
#include "platform/win32/window_peer_win32.h"

namespace {

HWND hwndOf(const TComponent& c) {
  return dynamic_cast<win32ui::WindowPeer&>(*c.peer()).hwnd();
}

// The text of a window of the user-interface thread, asked from another
// thread: empty when that thread does not answer within a second.
std::wstring textOf(HWND hwnd, bool& answered) {
  std::vector<wchar_t> buffer(4096);
  DWORD_PTR copied = 0;
  answered =
      SendMessageTimeoutW(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                          SMTO_NORMAL, 1000, &copied) != 0;
  return answered ? std::wstring(buffer.data(), copied) : std::wstring();
}

void pumpFor(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return;
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// The taskbar button's states as the back end shows them, on the
// user-interface thread.
class RecordedTaskbar : public TaskbarProgress {
 public:
  explicit RecordedTaskbar(std::vector<std::pair<HWND, TaskbarState>>& shown) : shown_(shown) {}
  void show(HWND button, TaskbarState state) override { shown_.emplace_back(button, state); }

 private:
  std::vector<std::pair<HWND, TaskbarState>>& shown_;
};

class Win32Busy : public ::testing::Test {
 protected:
  Win32Busy() {
    (void)OleInitialize(nullptr);
    memo.SetParent(&form);
    memo.SetBounds(0, 0, 300, 200);
    button.SetParent(&form);
    button.SetBounds(0, 210, 80, 24);
    button.SetCaption("go");
    button.OnClick = [this](TObject*) { ++clicks; };
    timer.SetInterval(10);
    timer.SetEnabled(false);
    timer.OnTimer = [this](TObject*) { ++ticks; };
    form.SetWindowRect({0, 0, 400, 300});
    form.SetCaption("Busy");
    application.CreateForm(form);
  }
  ~Win32Busy() override { OleUninitialize(); }

  std::vector<std::pair<HWND, TaskbarState>> taskbar;
  std::unique_ptr<UiBackend> backend =
      makeWin32UiBackend(SW_SHOWNORMAL, std::make_unique<RecordedTaskbar>(taskbar));
  TApplication application{"Busy.exe", backend.get()};
  TForm form{application};
  TMemo memo{&form};
  TButton button{&form};
  TTimer timer{&form};
  std::atomic<int> clicks = 0;
  std::atomic<int> ticks = 0;
};

TEST_F(Win32Busy, WindowPaintsAndAnswersWhileNoInputNoTimerAndNoCloseReachesIt) {
  const HWND window = hwndOf(form);
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  RECT r{};
  GetWindowRect(hwndOf(memo), &r);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);

  std::mutex mutex;
  std::condition_variable changed;
  std::string pending;  // lines, each ended by a line feed
  int refreshes = 0;
  bool waitCursorSeen = false;
  bool answered = false;
  std::wstring shownDuringWork;
  std::wstring captionDuringWork;
  bool enabledDuringWork = true;
  int ticksDuringWork = -1;

  timer.SetEnabled(true);
  application.RunBusy(
      [&] {
        // Input of every kind, and a close, while the job runs.
        const HWND edit = hwndOf(memo);
        const HWND go = hwndOf(button);
        PostMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        PostMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        PostMessageW(edit, WM_KEYDOWN, 'X', 0);
        PostMessageW(edit, WM_CHAR, 'x', 0);
        PostMessageW(go, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        PostMessageW(go, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        PostMessageW(go, BM_CLICK, 0, 0);
        PostMessageW(window, WM_CLOSE, 0, 0);
        {
          std::lock_guard lock(mutex);
          pending += "first\n";
        }
        // Until the window has been brought up to date a few times (a
        // generous bound, so that a fault fails instead of hanging).
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return refreshes >= 4; });
        lock.unlock();
        shownDuringWork = textOf(edit, answered);
        bool captionAnswered = false;
        captionDuringWork = textOf(window, captionAnswered);
        enabledDuringWork = IsWindowEnabled(window) != FALSE;
        ticksDuringWork = ticks;
      },
      [&] {
        std::string lines;
        {
          std::lock_guard lock(mutex);
          lines.swap(pending);
          ++refreshes;
          if (GetCursor() == wait) waitCursorSeen = true;
        }
        changed.notify_all();
        memo.AppendJoinedLines(lines);
      });

  EXPECT_TRUE(answered) << "the window thread answers while the job runs";
  EXPECT_EQ(shownDuringWork, L"first\r\n") << "the memo shows the lines so far, and no input";
  EXPECT_EQ(ticksDuringWork, 0) << "no timer handler runs";
  EXPECT_EQ(clicks, 0) << "no click reaches the button";
  if (WindowFromPoint({(r.left + r.right) / 2, (r.top + r.bottom) / 2}) == hwndOf(memo)) {
    EXPECT_TRUE(waitCursorSeen) << "the busy cursor over the window";
  }
  ASSERT_TRUE(IsWindow(window)) << "the close waits for the job";
  EXPECT_FALSE(enabledDuringWork) << "the window shows the close was taken";
  EXPECT_EQ(captionDuringWork, L"Busy（删除结束后关闭）");
  // Wine's taskbar shows no progress: what the back end asked of it.
  const HWND button = GetWindow(window, GW_OWNER);
  const std::vector<std::pair<HWND, TaskbarState>> states{{button, TaskbarState::Busy},
                                                          {button, TaskbarState::CloseHeld},
                                                          {button, TaskbarState::Idle}};
  EXPECT_EQ(taskbar, states) << "indeterminate during the job, paused while the close waits";

  pumpFor(std::chrono::milliseconds(300));
  EXPECT_FALSE(IsWindow(window)) << "and then closes the window";
  EXPECT_EQ(clicks, 0);
}

TEST_F(Win32Busy, ErrorOfTheJobComesAfterTheLastRefresh) {
  std::vector<std::string> order;
  EXPECT_THROW(application.RunBusy([&] { throw std::runtime_error("job failed"); },
                                   [&] { order.push_back("refresh"); }),
               std::runtime_error);
  ASSERT_FALSE(order.empty());
  EXPECT_FALSE(application.Busy());
}

}  // namespace
