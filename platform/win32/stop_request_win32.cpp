#include <windows.h>

#include "platform/process/stop_request.h"
#include "platform/win32/stop_request_win32.h"

namespace proc {
namespace {

StopRequest request;
HANDLE finished = nullptr;  // set once the run has said everything

void stop(DWORD event) {
  int none = 0;
  request.cause.compare_exchange_strong(none, static_cast<int>(event) + 1);
  request.requested.store(true);
}

// The system ends the process soon after the console's closing, a log-off
// or a shutdown has been answered: the run first names what it did, in the
// few seconds the system allows.
void stopAndWait(DWORD event) {
  stop(event);
  WaitForSingleObject(finished, 4500);
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
    stopAndWait(event);
  else
    stop(event);
  return TRUE;
}

LRESULT CALLBACK onSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      // The session may end: it is not refused, but the user is told why
      // it waits if the stop takes long.
      ShutdownBlockReasonCreate(window, L"Tavrin 正在停止清理，写出已删除的文件");
      return TRUE;
    case WM_ENDSESSION:
      // The process may be ended as soon as this returns.
      if (wParam != FALSE)
        stopAndWait((lParam & ENDSESSION_LOGOFF) != 0 ? CTRL_LOGOFF_EVENT : CTRL_SHUTDOWN_EVENT);
      ShutdownBlockReasonDestroy(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

DWORD WINAPI sessionThread(void* ready) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = onSessionMessage;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kEndSessionWindowClass;
  // Top-level and never shown: a message-only window gets no broadcasts.
  HWND window = RegisterClassW(&windowClass) != 0
                    ? CreateWindowExW(0, kEndSessionWindowClass, L"Tavrin", WS_POPUP, 0, 0, 0, 0,
                                      nullptr, nullptr, instance, nullptr)
                    : nullptr;
  SetEvent(static_cast<HANDLE>(ready));
  if (window == nullptr) return 0;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

}  // namespace

StopRequest& catchStopRequests() {
  static const bool installed = [] {
    finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    return true;
  }();
  (void)installed;
  return request;
}

void catchEndOfSession() {
  static const bool made = [] {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread =
        ready != nullptr ? CreateThread(nullptr, 0, sessionThread, ready, 0, nullptr) : nullptr;
    if (thread != nullptr) {
      WaitForSingleObject(ready, INFINITE);
      CloseHandle(thread);
    }
    if (ready != nullptr) CloseHandle(ready);
    return true;
  }();
  (void)made;
}

std::string stopCauseName(int cause) {
  switch (cause - 1) {
    case CTRL_C_EVENT:
      return "Ctrl+C";
    case CTRL_BREAK_EVENT:
      return "Ctrl+Break";
    case CTRL_CLOSE_EVENT:
      return "控制台关闭";
    case CTRL_LOGOFF_EVENT:
      return "注销";
    case CTRL_SHUTDOWN_EVENT:
      return "关机";
    default:
      return "控制台事件 " + std::to_string(cause - 1);
  }
}

int stopExitStatus(int) {
  return static_cast<int>(STATUS_CONTROL_C_EXIT);
}

void runFinished() {
  if (finished != nullptr) SetEvent(finished);
}

}  // namespace proc
