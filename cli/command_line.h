#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/file_system.h"
#include "platform/locale/format_settings.h"
#include "platform/process/stop_request.h"
#include "platform/time/clock.h"
#include "platform/time/file_time.h"

// The program without its window: a clean from the system's scheduler, a dry
// run that says why each file would go, help and version. No windowing system
// is touched, so it runs where there is no display at all.
namespace cli {

// What a run takes from its surroundings; the entry point passes the system's,
// tests their own.
struct CommandLineEnvironment {
  // The executable's own path, links resolved: config.ini lies beside it.
  std::string exePath;
  fsys::FileSystem& fileSystem;
  const Clock& clock;
  const UtcToLocal& utcToLocal;
  const LocaleSource& locale;
  // The program as it was started ("tavrin" from the package), for the usage.
  std::string programName = "Tavrin";
  // Set when the system asks the run to stop (a signal); null for never.
  const proc::StopRequest* stop = nullptr;
};

// Exit statuses of a run.
enum ExitStatus : int {
  kExitOk = 0,
  // A selected file could not be deleted, or a folder could not be cleaned,
  // removed when emptied, or created; or an error other than the days to
  // keep (running out of memory) stopped the pass part way.
  kExitIncomplete = 1,
  // The command line or the settings stopped the run before it began, or the
  // days to keep stopped the pass; so does a settings file with no folder to
  // clean.
  kExitStopped = 2,
  // A line of the log could not be written: the pass stopped before its next
  // deletion, and the files whose lines did not get out are named on
  // standard error. (Stopped by a signal: 128 + the signal.)
  kExitLogLost = 3,
};

// True when the arguments (the program's name not among them) ask for the
// command line rather than the window: any argument does but --config with
// its file alone, which opens the window on that file.
bool WantsCommandLine(const std::vector<std::string>& args);

// The settings file the arguments give the window (--config FILE and nothing
// else); none for no arguments or any others.
std::optional<std::string> WindowSettingsFile(const std::vector<std::string>& args);

// What the program says when it is started without arguments where there is
// no display to open the window on.
std::string NoDisplayMessage(const std::string& programName);

// Runs the command line given by args (the program's name not among them).
// Log lines go to out as the memo shows them (UTF-8), lines of failures and
// the folders passed over to err, and so do the errors and a summary at the
// end. out's stream buffer is written unbuffered by blocks of lines, so
// that its sputn says how much of a block got out: a buffer of its own
// would hide a failed write. Returns the exit status.
int RunCommandLine(const std::vector<std::string>& args, const CommandLineEnvironment& env,
                   std::ostream& out, std::ostream& err);

}  // namespace cli
