#include <QApplication>
#include <clocale>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/form1.h"
#include "cli/command_line.h"
#include "platform/fs/file_system.h"
#include "platform/fs/whole_file.h"
#include "platform/qt/locale_qt.h"
#include "platform/qt/ui_backend_qt.h"
#include "platform/time/system_time.h"

namespace {

// config.ini lies beside the real executable, also when it was started through
// a link on the PATH; argv[0] only where /proc cannot tell.
std::string exePathOf(const char* argv0) {
  std::string path = fsys::executablePath();
  if (path.empty()) {
    std::error_code error;
    path = std::filesystem::absolute(argv0, error).string();
  }
  return path;
}

// The command line runs before any Qt application object exists: the
// windowing system, which aborts without a display, is never started.
int runCommandLine(const std::vector<std::string>& args, const char* argv0) {
  std::setlocale(LC_ALL, "");
  // Output piped into a reader that stops early (head) must not end a clean
  // half way: the clean goes on, its lines are lost.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string exePath = exePathOf(argv0);

  const auto clock = makeSystemClock();
  const auto utcToLocal = makeSystemUtcToLocal();
  const auto locale = makeQtLocaleSource();  // QLocale reads LANG and LC_*, no window
  const auto fileSystem = fsys::makeSystemFileSystem();
  return cli::RunCommandLine(args, {exePath, *fileSystem, *clock, *utcToLocal, *locale}, std::cout,
                             std::cerr);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (std::vector<std::string> args(argv + 1, argv + argc); cli::WantsCommandLine(args))
    return runCommandLine(args, argv[0]);

  QApplication qtApp(argc, argv);
  // File names, the settings file's character set and lower-casing follow the
  // user's locale.
  std::setlocale(LC_ALL, "");

  const auto clock = makeSystemClock();
  const auto utcToLocal = makeSystemUtcToLocal();
  const auto locale = makeQtLocaleSource();
  const auto fileSystem = fsys::makeSystemFileSystem();
  const auto backend = makeQtUiBackend();

  TApplication application(exePathOf(argv[0]), backend.get());
  TForm1 form1(application, FormEnvironment{*clock, *locale, *utcToLocal, *fileSystem});
  application.CreateForm(form1);
  return application.Run();
}
