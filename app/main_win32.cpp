#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <ole2.h>
#include <shellapi.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "app/form1.h"
#include "cli/command_line.h"
#include "platform/fs/file_system.h"
#include "platform/fs/path.h"
#include "platform/fs/whole_file.h"
#include "platform/process/stop_request.h"
#include "platform/time/system_time.h"
#include "platform/win32/console_win32.h"
#include "platform/win32/locale_win32.h"
#include "platform/win32/stop_request_win32.h"
#include "platform/win32/ui_backend_win32.h"
#include "platform/win32/wide.h"

namespace {

// The command line after the program's own name, as UTF-8.
std::vector<std::string> commandLineArguments() {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(win32::narrow(argv[i]));
  LocalFree(argv);
  return args;
}

// A clean, dry run, help or version: no window is made. The output goes to
// the console the program was started from, or where its standard handles
// were redirected.
int runCommandLine(const std::vector<std::string>& args) {
  win32::attachParentConsole();
  // Ctrl+C, Ctrl+Break, the console's closing, log-off and shutdown stop the
  // pass as a line that cannot be written stops it.
  const proc::StopRequest& stop = proc::catchStopRequests();
  // Log-off and shutdown come as messages to a window: only a pass needs them.
  const auto has = [&](const char* option) {
    return std::find(args.begin(), args.end(), option) != args.end();
  };
  if (has("--clean") || has("--dry-run")) proc::catchEndOfSession();
  win32::ConsoleStream out(STD_OUTPUT_HANDLE);
  win32::ConsoleStream err(STD_ERROR_HANDLE);
  const auto clock = makeSystemClock();
  const auto utcToLocal = makeSystemUtcToLocal();
  const auto locale = makeWin32LocaleSource();
  const auto fileSystem = fsys::makeSystemFileSystem();
  const std::string exePath = fsys::executablePath();
  // The program as it was started, for the usage: its file's own name.
  const std::string name = exePath.substr(folderOf(exePath).size());
  const int status = cli::RunCommandLine(args,
                                         {exePath, *fileSystem, *clock, *utcToLocal, *locale,
                                          name.empty() ? "Tavrin.exe" : name, &stop},
                                         out, err);
  out.flush();
  err.flush();
  proc::runFinished();
  return status;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  const std::vector<std::string> args = commandLineArguments();
  // Arguments go to the command line, before any window is made.
  if (cli::WantsCommandLine(args)) return runCommandLine(args);
  // The window on another settings file: a shortcut per share.
  const std::string settingsFile = cli::WindowSettingsFile(args).value_or("");

  // The shell's context menus, the clipboard and drag and drop need a
  // single-threaded apartment with OLE.
  const HRESULT ole = OleInitialize(nullptr);
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_DATE_CLASSES;
  InitCommonControlsEx(&controls);

  int result = 0;
  try {
    const auto clock = makeSystemClock();
    const auto utcToLocal = makeSystemUtcToLocal();
    const auto locale = makeWin32LocaleSource();
    const auto fileSystem = fsys::makeSystemFileSystem();
    const auto backend = makeWin32UiBackend(showCommand);

    TApplication application(fsys::executablePath(), backend.get());
    TForm1 form1(application,
                 FormEnvironment{*clock, *locale, *utcToLocal, *fileSystem, settingsFile});
    application.CreateForm(form1);
    result = application.Run();
  } catch (const std::exception& e) {
    // Only what fails before the message loop gets here (the window could
    // not be made): say so, as the error box would.
    MessageBoxW(nullptr, win32::widen(e.what()).c_str(), L"Tavrin", MB_OK | MB_ICONERROR);
    result = 1;
  }
  if (SUCCEEDED(ole)) OleUninitialize();
  return result;
}
