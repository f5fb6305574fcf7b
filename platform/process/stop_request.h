#pragma once

#include <atomic>
#include <string>

// A run from the command line asked to stop by the system: SIGINT, SIGTERM
// or SIGHUP on POSIX; Ctrl+C, Ctrl+Break, the console closing, log-off or
// shutdown on Windows. Caught, it ends no process: the pass stops as a line
// that cannot be written stops it, names what it did and says so.
namespace proc {

struct StopRequest {
  std::atomic<bool> requested = false;
  std::atomic<int> cause = 0;  // the signal, or the console event + 1
};

// Installs the handlers (once per process) and returns the request they set.
StopRequest& catchStopRequests();

// The cause as the log names it ("SIGTERM", "Ctrl+C").
std::string stopCauseName(int cause);

// The exit status of a run stopped so: 128 + the signal on POSIX, as a shell
// reports a process the signal ended; STATUS_CONTROL_C_EXIT (0xC000013A) on
// Windows, the status of a console program Ctrl+C ended.
int stopExitStatus(int cause);

// The run has said everything (Windows: the console's closing, log-off and
// shutdown wait for it before the system ends the process).
void runFinished();

}  // namespace proc
