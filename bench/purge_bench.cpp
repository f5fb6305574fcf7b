// The clean of all folders against find -delete on the same tree, in one run.
//
// Builds a tree like the users' (day folders of subfolders of small files,
// half the subfolders all old, 30 % old elsewhere, fixed seed) twice, cleans
// one copy by pressing "删除全部" on the real window (offscreen, every log
// line into its memo), runs `find DIR -mindepth 1 -mtime +7 -delete` on the
// other, checks both leave the same entries, and prints the ratio of the wall
// times, median of several runs, for the purge on one thread and on the
// default number (or --threads N) side by side, and the peak resident memory
// (--million for a tree of a million files). With --engine-only the purge runs without the
// window, its lines kept in a plain list, to show what the memo costs. With
// --memory only the default side runs, and the bench prints the peak resident
// memory after the clean and after one full read of the memo's text by an
// accessibility client (in the ranges a screen reader asks for).
//
// For profilers and strace, which should see one side alone: --make-tree DIR
// builds the tree and stops; --clean-tree DIR cleans such a tree by the purge
// alone, with no window and no tree building around it. --black-box EXE times
// the program's own --clean against find, its output to a file and to a pipe.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fstream>

#include "app/form1.h"
#include "platform/fs/file_system.h"
#include "platform/qt/locale_qt.h"
#include "platform/qt/log_view_qt.h"
#include "platform/qt/ui_backend_qt.h"
#include "platform/qt/widget_peer.h"
#include "platform/time/system_time.h"
#include "purge/purger.h"
#include "settings/folder_set.h"

extern char** environ;

namespace {

namespace stdfs = std::filesystem;
using WallClock = std::chrono::steady_clock;

struct Shape {
  int dayFolders = 31;
  int subfolders = 20;
  int files = 300;
  unsigned seed = 20240310;
  std::size_t bytes = 200;  // per file
};

// The purge without a window: the memo's lines go to a plain text.
class ListControls : public purge::PurgeControls, public purge::LineSink {
 public:
  int dateTypeIndex() const override { return 1; }
  std::string daysToKeepText() const override { return "7"; }
  void line(purge::LineKind kind, std::string_view text) override {
    if (!purge::shownInMemo(kind)) return;
    text_.append(text).push_back('\n');
    ++lines_;
  }
  std::size_t lines() const { return lines_; }
  void clear() {
    text_.clear();
    lines_ = 0;
  }

 private:
  std::string text_;
  std::size_t lines_ = 0;
};

// The real window, offscreen, started from a config.ini beside a pretend
// executable: the same window and the same code path as the program.
class Window {
 public:
  Window(const std::string& exeDir, const Shape& shape, const std::string& base) {
    std::ofstream config(exeDir + "/config.ini", std::ios::binary);
    config << "[config]\ndir=" << base << "\ndirs=";
    for (int d = 1; d <= shape.dayFolders; ++d) config << (d > 1 ? "," : "") << dayName(d);
    // A scheduled minute twelve hours away, so the start-up check stays idle.
    const std::time_t later = std::time(nullptr) + 12 * 3600;
    tm local{};
    localtime_r(&later, &local);
    config << "\ndeltype=1\ndelday=7\ndeltime=" << local.tm_hour << ":" << local.tm_min << "\n";
    config.close();
    application_ = std::make_unique<TApplication>(exeDir + "/Tavrin", backend_.get());
    application_->setErrorBoxHandler([this](const ErrorBox& box) { boxes.push_back(box.text); });
    form_ = std::make_unique<TForm1>(
        *application_, FormEnvironment{*clock_, *locale_, *utcToLocal_, *fileSystem_});
    application_->CreateForm(*form_);
    if (auto* peer = dynamic_cast<qtui::WidgetPeer*>(form_->peer())) peer->widget()->show();
  }

  TForm1& form() { return *form_; }
  std::vector<std::string> boxes;

  static std::string dayName(int d) {
    char day[12];
    std::snprintf(day, sizeof day, "%02d", d);
    return day;
  }

 private:
  std::unique_ptr<Clock> clock_ = makeSystemClock();
  std::unique_ptr<UtcToLocal> utcToLocal_ = makeSystemUtcToLocal();
  std::unique_ptr<LocaleSource> locale_ = makeQtLocaleSource();
  std::unique_ptr<fsys::FileSystem> fileSystem_ = fsys::makeSystemFileSystem();
  std::unique_ptr<UiBackend> backend_ = makeQtUiBackend();
  std::unique_ptr<TApplication> application_;
  std::unique_ptr<TForm1> form_;
};

void setTimes(const std::string& path, std::time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) std::perror(path.c_str());
}

// Returns how many files are old.
int buildTree(const std::string& root, const Shape& shape, std::time_t now) {
  std::mt19937 random(shape.seed);
  std::uniform_int_distribution<int> oldHours(30 * 24, 90 * 24);
  std::uniform_int_distribution<int> youngHours(0, 5 * 24);
  std::uniform_real_distribution<double> chance(0, 1);
  stdfs::create_directories(root);
  const std::string content(shape.bytes, 'x');
  int old = 0;
  for (int d = 1; d <= shape.dayFolders; ++d) {
    const std::string dayPath = root + "/" + Window::dayName(d);
    mkdir(dayPath.c_str(), 0755);
    for (int s = 0; s < shape.subfolders; ++s) {
      const bool allOld = s < shape.subfolders / 2;
      const std::string sub = dayPath + "/user" + std::to_string(s);
      mkdir(sub.c_str(), 0755);
      for (int f = 0; f < shape.files; ++f) {
        const std::string file = sub + "/doc" + std::to_string(f) + ".txt";
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || (!content.empty() && write(fd, content.data(), content.size()) < 0))
          std::perror(file.c_str());
        close(fd);
        const bool isOld = allOld || chance(random) < 0.3;
        old += isOld ? 1 : 0;
        setTimes(file, now - 3600L * (isOld ? oldHours(random) : youngHours(random)));
      }
      // find removes a folder only by its own date: the all-old ones are old.
      if (allOld) setTimes(sub, now - 3600L * oldHours(random));
    }
  }
  return old;
}

std::vector<std::string> entriesLeft(const std::string& root) {
  std::vector<std::string> names;
  for (const auto& entry : stdfs::recursive_directory_iterator(root))
    names.push_back(entry.path().string().substr(root.size()) + (entry.is_directory() ? "/" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

// Runs a peer to its end; its wall time, or -1 when it could not run.
double runPeer(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const auto start = WallClock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::perror(argv[0]);
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(WallClock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::fprintf(stderr, "%s ended with status %d\n", argv[0], status);
  return seconds;
}

double runFind(const std::string& root) {
  return runPeer({"find", root, "-mindepth", "1", "-mtime", "+7", "-delete"});
}

// The single-threaded peer that makes the same system calls per entry:
// systemd-tmpfiles given the same rule (files by their modification time
// older than 7 days, and folders as find judges them). Where it is installed.
bool haveTmpfiles() {
  return access("/usr/bin/systemd-tmpfiles", X_OK) == 0 ||
         access("/bin/systemd-tmpfiles", X_OK) == 0;
}

double runTmpfiles(const std::string& root, const std::string& work) {
  const std::string rules = work + "/tmpfiles.conf";
  if (FILE* f = std::fopen(rules.c_str(), "w")) {
    std::fprintf(f, "d %s - - - m:7d\n", root.c_str());
    std::fclose(f);
  }
  return runPeer({"systemd-tmpfiles", "--clean", rules});
}

double cpuSeconds(int who, bool user) {
  rusage usage{};
  getrusage(who, &usage);
  const timeval& t = user ? usage.ru_utime : usage.ru_stime;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool onTmpfs(const std::string& path) {
  struct statfs fs {};
  return statfs(path.c_str(), &fs) == 0 && fs.f_type == 0x01021994 /* TMPFS_MAGIC */;
}

std::string defaultRoot() {
  return onTmpfs("/dev/shm") ? "/dev/shm" : stdfs::temp_directory_path().string();
}

// The purge without a window, its lines in a list; the configured folders are
// the day folders below base.
struct Engine {
  Engine(const std::string& base, const Shape& shape) {
    purger.setSink(&list);
    folders.BaseDir = base + "/";
    for (int d = 1; d <= shape.dayFolders; ++d) folders.FolderNames.push_back(Window::dayName(d));
    folders.FolderCount = shape.dayFolders;
  }

  ListControls list;
  std::unique_ptr<Clock> clock = makeSystemClock();
  std::unique_ptr<UtcToLocal> utcToLocal = makeSystemUtcToLocal();
  std::unique_ptr<fsys::FileSystem> fileSystem = fsys::makeSystemFileSystem();
  settings::FolderSet folders;
  purge::Purger purger{list, folders, *clock, *utcToLocal, *fileSystem};
};

}  // namespace

// The engine alone on a tree made by --make-tree.
int cleanTree(const std::string& dir, const Shape& shape) {
  Engine engine(dir, shape);
  const double user = cpuSeconds(RUSAGE_SELF, true), system = cpuSeconds(RUSAGE_SELF, false);
  const auto start = WallClock::now();
  engine.purger.CleanAllFolders();
  std::printf("purge %.3f s (user %.3f, system %.3f), %zu log lines\n",
              std::chrono::duration<double>(WallClock::now() - start).count(),
              cpuSeconds(RUSAGE_SELF, true) - user, cpuSeconds(RUSAGE_SELF, false) - system,
              engine.list.lines());
  return 0;
}

// The program itself against find, black-box, as a scheduler runs it:
// `EXE --clean` on a copy of the tree, its standard output to a file, and
// on another to a pipe that a reader drains (as a service's journal takes
// it). Each side on a fresh copy, the order turned every run.
int blackBox(const std::string& exe, const std::string& root, const Shape& shape, int runs) {
  const std::string work = root + "/tavrin-bench-" + std::to_string(getpid());
  stdfs::create_directories(work);
  std::printf("tree: %d day folders x %d subfolders x %d files, under %s%s; %s --clean\n",
              shape.dayFolders, shape.subfolders, shape.files, root.c_str(),
              onTmpfs(root) ? " (tmpfs)" : "", exe.c_str());
  struct Side {
    const char* label;
    std::string redirect;
    std::vector<double> ratios;
  };
  std::vector<Side> sides{{"to a file", ">" + work + "/out", {}},
                          {"to a pipe", "| cat >/dev/null", {}}};
  std::vector<double> findTimes;
  bool same = true;
  for (int run = 0; run < runs; ++run) {
    const std::time_t now = std::time(nullptr);
    const std::string theirs = work + "/find";
    buildTree(theirs, shape, now);
    std::vector<std::string> dirs;
    for (std::size_t i = 0; i < sides.size(); ++i) {
      dirs.push_back(work + "/ours" + std::to_string(i));
      buildTree(dirs.back(), shape, now);
      std::ofstream config(dirs.back() + ".ini", std::ios::binary);
      config << "[config]\ndir=" << dirs.back() << "\ndirs=";
      for (int d = 1; d <= shape.dayFolders; ++d)
        config << (d > 1 ? "," : "") << Window::dayName(d);
      config << "\ndeltype=1\ndelday=7\ndeltime=0:00\n";
    }
    sync();
    std::vector<double> seconds(sides.size());
    const auto ours = [&](std::size_t i) {
      seconds[i] = runPeer({"/bin/sh", "-c",
                            "exec " + exe + " --clean --config " + dirs[i] + ".ini 2>/dev/null " +
                                sides[i].redirect});
    };
    double findSeconds = 0;
    if (run % 2 == 0) {
      findSeconds = runFind(theirs);
      for (std::size_t i = 0; i < sides.size(); ++i) ours(i);
    } else {
      for (std::size_t i = sides.size(); i-- > 0;) ours(i);
      findSeconds = runFind(theirs);
    }
    const auto left = entriesLeft(theirs);
    std::printf("run %d: find %.3f s", run + 1, findSeconds);
    for (std::size_t i = 0; i < sides.size(); ++i) {
      const bool sideSame = entriesLeft(dirs[i]) == left;
      same = same && sideSame;
      sides[i].ratios.push_back(seconds[i] / findSeconds);
      std::printf("; %s %.3f s, ratio %.3f%s", sides[i].label, seconds[i], seconds[i] / findSeconds,
                  sideSame ? "" : " MISMATCH");
    }
    std::printf("\n");
    findTimes.push_back(findSeconds);
    stdfs::remove_all(work);
    stdfs::create_directories(work);
  }
  std::printf("median: find %.3f s", median(findTimes));
  for (const Side& side : sides)
    std::printf("; --clean %s ratio %.3f", side.label, median(side.ratios));
  std::printf("%s\n", same ? "" : "; RESULTS DIFFER");
  stdfs::remove_all(work);
  return same ? 0 : 1;
}

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");

  Shape shape;
  int runs = 5;
  unsigned threads = 0;  // 0: the program's default
  bool engineOnly = false;
  bool memory = false;
  std::string root = defaultRoot();
  std::string makeTreeDir, cleanTreeDir, blackBoxExe;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (option == "--engine-only") {
      engineOnly = true;
      continue;
    }
    if (option == "--memory") {
      memory = true;
      continue;
    }
    if (option == "--million") {
      // 31 x 20 x 1613: a million files, empty, so that three such trees fit
      // in memory on tmpfs.
      shape.files = 1613;
      shape.bytes = 0;
      continue;
    }
    ++i;
    if (option == "--runs")
      runs = std::atoi(value);
    else if (option == "--threads")
      threads = static_cast<unsigned>(std::atoi(value));
    else if (option == "--root")
      root = value;
    else if (option == "--days")
      shape.dayFolders = std::atoi(value);
    else if (option == "--subfolders")
      shape.subfolders = std::atoi(value);
    else if (option == "--files")
      shape.files = std::atoi(value);
    else if (option == "--make-tree")
      makeTreeDir = value;
    else if (option == "--clean-tree")
      cleanTreeDir = value;
    else if (option == "--black-box")
      blackBoxExe = value;
    else {
      std::fprintf(stderr,
                   "usage: %s [--runs N] [--threads N] [--root DIR] [--days N] [--subfolders N] "
                   "[--files N | --million] [--memory] [--engine-only | --make-tree DIR | "
                   "--clean-tree DIR | --black-box EXE]\n",
                   argv[0]);
      return 2;
    }
  }
  if (!makeTreeDir.empty()) {
    std::printf("%d old files\n", buildTree(makeTreeDir, shape, std::time(nullptr)));
    return 0;
  }
  if (!cleanTreeDir.empty()) return cleanTree(cleanTreeDir, shape);
  if (!blackBoxExe.empty()) return blackBox(blackBoxExe, root, shape, runs);

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setlocale(LC_ALL, "");
  const std::string work = root + "/tavrin-bench-" + std::to_string(getpid());
  const std::string oursOne = work + "/ours1";
  const std::string oursMany = work + "/ours";
  const std::string theirs = work + "/find";
  const std::string tmpfiles = work + "/tmpfiles";
  // A fourth tree of a million files does not fit a tmpfs's inodes.
  const bool withTmpfiles = haveTmpfiles() && !memory && shape.files <= 300;
  std::printf("tree: %d day folders x %d subfolders x %d files, under %s%s; clean %s\n",
              shape.dayFolders, shape.subfolders, shape.files, root.c_str(),
              onTmpfs(root) ? " (tmpfs)" : "",
              engineOnly ? "by the purge alone, lines in a list" : "by \"删除全部\" on the window");

  // One clean of ours, on 1 thread or on `threads`.
  struct Side {
    const char* label;
    std::string dir;
    unsigned threads;
    std::vector<double> times, ratios;
    double seconds = 0;
  };
  std::vector<Side> sides{{"1 thread", oursOne, 1, {}, {}}, {"default", oursMany, threads, {}, {}}};
  if (threads != 0) sides[1].label = "--threads";
  // The memory of one window's clean alone: no other window before it.
  if (memory && !engineOnly) sides.erase(sides.begin());
  {
    stdfs::create_directories(oursMany);  // the disk decides the default
    Engine probe(oursMany, shape);
    std::printf("threads: 1 against %u%s\n", threads != 0 ? threads : probe.purger.workersFor(),
                threads != 0 ? "" : " (the default for this disk)");
  }

  std::vector<double> findTimes, tmpfilesRatios;
  bool same = true;
  for (int run = 0; run < runs; ++run) {
    const std::time_t now = std::time(nullptr);
    int old = 0;
    for (const Side& side : sides) old = buildTree(side.dir, shape, now);
    buildTree(theirs, shape, now);
    if (withTmpfiles) buildTree(tmpfiles, shape, now);
    sync();  // on a disk, no side pays for writing the trees back

    std::string report;
    bool runSame = true;
    std::vector<std::string> leftOurs;
    const auto cleanOurs = [&](Side& side) {
      std::unique_ptr<Window> window;
      Engine engine(side.dir, shape);
      if (!engineOnly) {
        window = std::make_unique<Window>(work, shape, side.dir);
        window->boxes.clear();  // start-up's own (a smaller tree may lack today's folder)
        window->form().setPurgeWorkers(side.threads);
      }
      engine.purger.setWorkers(side.threads);
      app.processEvents();
      if (window && memory)
        std::printf("peak resident memory before the clean: %.0f MB\n", peakMegabytes());
      const double user = cpuSeconds(RUSAGE_SELF, true), system = cpuSeconds(RUSAGE_SELF, false);
      const auto start = WallClock::now();
      if (window)
        window->form().Button2.Click();
      else
        engine.purger.CleanAllFolders();
      side.seconds = std::chrono::duration<double>(WallClock::now() - start).count();
      const double oursUser = cpuSeconds(RUSAGE_SELF, true) - user;
      const double oursSystem = cpuSeconds(RUSAGE_SELF, false) - system;
      app.processEvents();
      const std::size_t lines = window ? window->form().Memo1.Lines().size() : engine.list.lines();
      if (window && memory) {
        std::printf("peak resident memory after the clean: %.0f MB\n", peakMegabytes());
        auto* memo = dynamic_cast<qtui::WidgetPeer*>(window->form().Memo1.peer());
        const std::size_t read = memo ? qtui::readAccessibleText(memo->widget()) : 0;
        std::printf(
            "peak resident memory after one full read of the memo's text (%zu characters): "
            "%.0f MB\n",
            read, peakMegabytes());
      }
      const auto left = entriesLeft(side.dir);
      if (leftOurs.empty()) leftOurs = left;
      runSame = runSame && left == leftOurs && lines == static_cast<std::size_t>(old) &&
                (!window || window->boxes.empty());
      if (window && !window->boxes.empty()) report += "  error box: " + window->boxes[0] + "\n";
      char text[200];
      std::snprintf(text, sizeof text, "%s %.3f s (user %.3f, system %.3f, %zu lines); ",
                    side.label, side.seconds, oursUser, oursSystem, lines);
      report += text;
    };
    // Alternate who goes first, so no side always meets a warmer cache.
    double findSeconds = 0;
    if (run % 2 == 0) {
      for (Side& side : sides) cleanOurs(side);
      findSeconds = runFind(theirs);
    } else {
      findSeconds = runFind(theirs);
      for (auto side = sides.rbegin(); side != sides.rend(); ++side) cleanOurs(*side);
    }
    runSame = runSame && entriesLeft(theirs) == leftOurs;
    double tmpfilesSeconds = 0;
    if (withTmpfiles) {
      tmpfilesSeconds = runTmpfiles(tmpfiles, work);
      // It judges folders by their own dates as well: a difference is said,
      // not counted against the clean.
      if (entriesLeft(tmpfiles) != leftOurs) std::printf("  tmpfiles left other entries\n");
      tmpfilesRatios.push_back(tmpfilesSeconds / findSeconds);
    }
    same = same && runSame;
    std::printf("run %d: %sfind %.3f s; ratios", run + 1, report.c_str(), findSeconds);
    for (Side& side : sides) {
      side.times.push_back(side.seconds);
      side.ratios.push_back(side.seconds / findSeconds);
      std::printf(" %s %.2f", side.label, side.seconds / findSeconds);
    }
    if (withTmpfiles) std::printf(" tmpfiles %.2f", tmpfilesSeconds / findSeconds);
    std::printf("; %d files deleted%s\n", old, runSame ? "" : "  MISMATCH");
    findTimes.push_back(findSeconds);
    stdfs::remove_all(work);
    stdfs::create_directories(work);
  }
  std::printf("median: find %.3f s", median(findTimes));
  for (const Side& side : sides)
    std::printf("; %s %.3f s, ratio %.2f", side.label, median(side.times), median(side.ratios));
  if (withTmpfiles) std::printf("; systemd-tmpfiles ratio %.2f", median(tmpfilesRatios));
  std::printf("%s\npeak resident memory: %.0f MB\n", same ? "" : "; RESULTS DIFFER",
              peakMegabytes());
  stdfs::remove_all(work);
  return same ? 0 : 1;
}
