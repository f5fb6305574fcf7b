#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <atomic>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/form1.h"
#include "cli/command_line.h"
#include "platform/fs/file_system.h"
#include "platform/fs/whole_file.h"
#include "platform/process/stop_request.h"
#include "platform/qt/locale_qt.h"
#include "platform/qt/ui_backend_qt.h"
#include "platform/time/system_time.h"

namespace {

// Standard output without a buffer of its own: the command line writes its
// lines in blocks and must learn how much of each got out. Into a pipe, a
// socket or a terminal, whose reader may stall, it writes only as the reader
// takes, at most a pipe's atomic size at once and cut after a line where it
// can: asked to stop while the reader takes nothing, it gives up (EINTR), and
// the lines not out go to standard error as a failed write's do. A write
// blocked in the kernel would have held the stopped clean for as long as the
// reader stalled.
class DescriptorBuf : public std::streambuf {
 public:
  DescriptorBuf(int fd, const std::atomic<bool>& stop) : fd_(fd), stop_(stop) {
    struct stat st {};
    mayStall_ = fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  // Leaves errno at the failed write's.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::streamsize done = 0;
    while (done < n) {
      std::size_t size = static_cast<std::size_t>(n - done);
      if (mayStall_) {
        if (!takes()) {
          errno = EINTR;
          break;
        }
        if (size > PIPE_BUF) {
          const std::string_view chunk(s + done, PIPE_BUF);
          const std::size_t end = chunk.rfind('\n');
          size = end == std::string_view::npos ? PIPE_BUF : end + 1;
        }
      }
      const ssize_t wrote = ::write(fd_, s + done, size);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) break;
      done += wrote;
    }
    return done;
  }

 private:
  // Whether a write of up to PIPE_BUF bytes goes now (or fails at once);
  // false when a stop was asked for and the reader takes nothing.
  bool takes() const {
    constexpr int kLookMs = 100;  // how soon a stop is seen while the reader stalls
    for (;;) {
      const bool stopping = stop_.load();
      pollfd p{fd_, POLLOUT, 0};
      const int ready = poll(&p, 1, stopping ? 0 : kLookMs);
      if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
      if (ready == 0 && stopping) return false;
    }
  }

  int fd_;
  const std::atomic<bool>& stop_;
  bool mayStall_ = true;
};

std::string programName(const char* argv0);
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
  // A standard stream started closed is held by a handle that takes no
  // writing: no folder opened later lands on it, and its lines fail as lost.
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      const int held = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (held >= 0 && held != fd) {
        dup2(held, fd);
        close(held);
      }
    }
  std::setlocale(LC_ALL, "");
  // Output piped into a reader that stops early (head) must not kill the
  // clean half way: the write fails, and the clean stops before its next
  // deletion, names what it deleted on standard error and says why.
  std::signal(SIGPIPE, SIG_IGN);
  // SIGINT, SIGTERM and SIGHUP stop the pass the same way.
  const proc::StopRequest& stop = proc::catchStopRequests();
  const std::string exePath = exePathOf(argv0);

  const auto clock = makeSystemClock();
  const auto utcToLocal = makeSystemUtcToLocal();
  const auto locale = makeQtLocaleSource();  // QLocale reads LANG and LC_*, no window
  const auto fileSystem = fsys::makeSystemFileSystem();
  DescriptorBuf outBuf(STDOUT_FILENO, stop.requested);
  std::ostream out(&outBuf);
  return cli::RunCommandLine(
      args, {exePath, *fileSystem, *clock, *utcToLocal, *locale, programName(argv0), &stop}, out,
      std::cerr);
}

// The program as it was started: "tavrin" from the package's link.
std::string programName(const char* argv0) {
  const std::string name = std::filesystem::path(argv0 != nullptr ? argv0 : "").filename().string();
  return name.empty() ? "Tavrin" : name;
}

// Qt aborts when it finds no display; a scheduler that starts the program
// without options gets told what to give instead.
bool hasDisplay() {
  const auto set = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
  };
  if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return true;
  // A platform that draws nowhere (offscreen, vnc) needs no display.
  const std::string platform = set("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
  return !platform.empty() && platform.rfind("xcb", 0) != 0 && platform.rfind("wayland", 0) != 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (cli::WantsCommandLine(args)) return runCommandLine(args, argv[0]);
  // The window on another settings file: a shortcut per share.
  const std::string settingsFile = cli::WindowSettingsFile(args).value_or("");
  if (!hasDisplay()) {
    std::cerr << cli::NoDisplayMessage(programName(argv[0]));
    return cli::kExitStopped;
  }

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
  TForm1 form1(application,
               FormEnvironment{*clock, *locale, *utcToLocal, *fileSystem, settingsFile});
  application.CreateForm(form1);
  return application.Run();
}
