#include <signal.h>

#include <cstring>

#include "platform/process/stop_request.h"

namespace proc {
namespace {

StopRequest request;

// Async-signal-safe: two lock-free stores.
void onSignal(int signal) {
  int none = 0;
  request.cause.compare_exchange_strong(none, signal);
  request.requested.store(true);
}

}  // namespace

StopRequest& catchStopRequests() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // A system call the signal interrupts goes on: the walk's calls and the
    // writes of the lines are not to fail for it.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    return true;
  }();
  (void)installed;
  return request;
}

std::string stopCauseName(int cause) {
  switch (cause) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(cause);
  }
}

int stopExitStatus(int cause) {
  return 128 + cause;
}

void runFinished() {}

}  // namespace proc
