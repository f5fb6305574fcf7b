#include <windows.h>

#include "platform/process/stop_request.h"

namespace proc {
namespace {

StopRequest request;
HANDLE finished = nullptr;  // set once the run has said everything

BOOL WINAPI onConsoleEvent(DWORD event) {
  int none = 0;
  request.cause.compare_exchange_strong(none, static_cast<int>(event) + 1);
  request.requested.store(true);
  // The system ends the process when this returns from the console's
  // closing, a log-off or a shutdown: the run first names what it did, in
  // the few seconds the system allows.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
    WaitForSingleObject(finished, 4500);
  return TRUE;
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
