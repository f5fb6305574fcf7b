// The clean of all folders against find -delete on the same tree, in one run.
//
// Builds a tree like the users' (day folders of subfolders of small files,
// half the subfolders all old, 30 % old elsewhere, fixed seed) twice, cleans
// one copy by pressing "删除全部" on the real window (offscreen, every log
// line into its memo), runs `find DIR -mindepth 1 -mtime +7 -delete` on the
// other, checks both leave the same entries, and prints the ratio of the wall
// times, median of several runs, for the purge on one thread and on the
// default number (or --threads N, or several: --threads 2,15) side by side,
// and the peak resident memory
// (--million for a tree of a million files). With --engine-only the purge runs without the
// window, its lines kept in a plain list, to show what the memo costs. With
// --memory only the default side runs, and the bench prints the peak resident
// memory after the clean and after one full read of the memo's text by an
// accessibility client (in the ranges a screen reader asks for).
//
// More sides: --headless PROGRAM runs `PROGRAM --clean` on a copy, its lines
// into a file; --finds 15,60 deals the subfolders out to so many finds at
// once. --share cleans through a FUSE share that waits --wait-us (500) in
// every call, the trees made in the folder below it; --cold empties the
// system's caches before each side (root only).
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

// Starts a peer, its standard output (and error) into files where given; 0
// when it could not start.
pid_t startPeer(const std::vector<std::string>& args, const std::string& out = {},
                const std::string& err = {}) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int flags = O_WRONLY | O_CREAT | O_TRUNC;  // kept open across the exec
  if (!out.empty()) posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), flags, 0644);
  if (!err.empty()) posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), flags, 0644);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::fprintf(stderr, "%s: %s\n", argv[0], std::strerror(rc));
    return 0;
  }
  return pid;
}

void awaitPeer(pid_t pid, const std::string& name) {
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::fprintf(stderr, "%s ended with status %d\n", name.c_str(), status);
}

// Runs a peer to its end; its wall time, or -1 when it could not run.
double runPeer(const std::vector<std::string>& args, const std::string& out = {},
               const std::string& err = {}) {
  const auto start = WallClock::now();
  const pid_t pid = startPeer(args, out, err);
  if (pid == 0) return -1;
  awaitPeer(pid, args[0]);
  return std::chrono::duration<double>(WallClock::now() - start).count();
}

double runFind(const std::string& root) {
  return runPeer({"find", root, "-mindepth", "1", "-mtime", "+7", "-delete"});
}

// The tree's subfolders (the second level, where all files are) dealt out
// to n finds at once: what the machine allows many callers side by side.
// Listing the day folders is part of its time.
double runParallelFinds(const std::string& root, unsigned n) {
  const auto start = WallClock::now();
  std::vector<std::vector<std::string>> shares(n);
  std::size_t next = 0;
  for (const auto& day : stdfs::directory_iterator(root))
    for (const auto& sub : stdfs::directory_iterator(day.path()))
      shares[next++ % n].push_back(sub.path().string());
  std::vector<pid_t> finds;
  for (std::vector<std::string>& share : shares) {
    if (share.empty()) continue;
    share.insert(share.begin(), "find");
    for (const char* arg : {"-mtime", "+7", "-delete"}) share.emplace_back(arg);
    if (const pid_t pid = startPeer(share)) finds.push_back(pid);
  }
  for (const pid_t pid : finds) awaitPeer(pid, "find");
  return std::chrono::duration<double>(WallClock::now() - start).count();
}

// The program itself, headless: `--clean` on a config.ini naming the day
// folders below base, its lines into a file. How many lines it wrote.
double runHeadless(const std::string& program, const std::string& base, const Shape& shape,
                   const std::string& work, std::size_t& lines) {
  const std::string config = work + "/headless.ini";
  {
    std::ofstream ini(config, std::ios::binary);
    ini << "[config]\ndir=" << base << "\ndirs=";
    for (int d = 1; d <= shape.dayFolders; ++d) ini << (d > 1 ? "," : "") << Window::dayName(d);
    ini << "\ndeltype=1\ndelday=7\ndeltime=03:00\n";
  }
  const std::string out = work + "/headless.out";
  const double seconds =
      runPeer({program, "--clean", "--config", config}, out, work + "/headless.err");
  std::ifstream text(out, std::ios::binary);
  lines = static_cast<std::size_t>(
      std::count(std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>(), '\n'));
  return seconds;
}

// A share with latency for the bench's run: the FUSE file system beside the
// bench, over backing, mounted on mount until the end.
class Share {
 public:
  Share(const std::string& program, const std::string& backing, const std::string& mount,
        long waitUs)
      : mount_(mount) {
    stdfs::create_directories(backing);
    stdfs::create_directories(mount);
    pid_ = startPeer({program, "--wait-us", std::to_string(waitUs), backing, mount});
    for (int i = 0; pid_ != 0 && i < 500 && !mounted(); ++i) usleep(10000);
  }
  ~Share() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);  // it unmounts itself
    awaitPeer(pid_, "the share");
    stdfs::remove(mount_);
  }
  Share(const Share&) = delete;
  Share& operator=(const Share&) = delete;

  bool mounted() const {
    struct statfs fs {};
    return statfs(mount_.c_str(), &fs) == 0 && fs.f_type == 0x65735546 /* FUSE_SUPER_MAGIC */;
  }

 private:
  std::string mount_;
  pid_t pid_ = 0;
};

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

// Every side then starts with nothing of its tree in memory (root only).
void dropCaches() {
  sync();
  if (FILE* f = std::fopen("/proc/sys/vm/drop_caches", "w")) {
    std::fputs("3\n", f);
    std::fclose(f);
  } else {
    std::perror("/proc/sys/vm/drop_caches");
  }
}

// "2,15": 2 and 15.
std::vector<unsigned> numbers(const char* text) {
  std::vector<unsigned> values;
  for (char* at = const_cast<char*>(text); *at != '\0'; at += *at == ',' ? 1 : 0) {
    const long n = std::strtol(at, &at, 10);
    if (n <= 0) break;
    values.push_back(static_cast<unsigned>(n));
  }
  return values;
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
  std::vector<unsigned> threads;  // none: the program's default
  bool engineOnly = false;
  bool memory = false;
  bool share = false;
  bool cold = false;
  long waitUs = 500;
  std::vector<unsigned> parallelFinds;
  std::string headless;  // the program, for a `--clean` side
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
    if (option == "--share") {
      share = true;
      continue;
    }
    if (option == "--cold") {
      cold = true;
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
      threads = numbers(value);
    else if (option == "--root")
      root = value;
    else if (option == "--days")
      shape.dayFolders = std::atoi(value);
    else if (option == "--subfolders")
      shape.subfolders = std::atoi(value);
    else if (option == "--files")
      shape.files = std::atoi(value);
    else if (option == "--wait-us")
      waitUs = std::atol(value);
    else if (option == "--finds")
      parallelFinds = numbers(value);
    else if (option == "--headless")
      headless = value;
    else if (option == "--make-tree")
      makeTreeDir = value;
    else if (option == "--clean-tree")
      cleanTreeDir = value;
    else if (option == "--black-box")
      blackBoxExe = value;
    else {
      std::fprintf(
          stderr,
          "usage: %s [--runs N] [--threads N,M...] [--root DIR] [--days N] [--subfolders N] "
          "[--files N | --million] [--memory] [--cold] [--share [--wait-us N]] [--finds N,M...] "
          "[--headless PROGRAM] [--engine-only | --make-tree DIR | --clean-tree DIR | "
          "--black-box EXE]\n",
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
  stdfs::create_directories(work);
  // The trees are made where they are (at full speed) and cleaned where the
  // cleaners see them: on a share, its backing folder and its mount.
  std::string madeAt = work + "/trees", cleanedAt = madeAt;
  std::unique_ptr<Share> mount;
  if (share) {
    const std::string program =
        (stdfs::read_symlink("/proc/self/exe").parent_path() / "tavrin_latency_fs").string();
    if (access(program.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "%s is not built (libfuse3 missing?)\n", program.c_str());
      return 2;
    }
    cleanedAt = work + "/share";
    mount = std::make_unique<Share>(program, madeAt, cleanedAt, waitUs);
    if (!mount->mounted()) {
      std::fprintf(stderr, "the share did not mount on %s\n", cleanedAt.c_str());
      return 2;
    }
  }
  stdfs::create_directories(madeAt);
  // A fourth tree of a million files does not fit a tmpfs's inodes.
  const bool withTmpfiles = haveTmpfiles() && !memory && shape.files <= 300 && !share;
  const std::string where =
      share           ? " through a share waiting " + std::to_string(waitUs) + " µs in every call"
      : onTmpfs(root) ? " (tmpfs)"
                      : "";
  std::printf("tree: %d day folders x %d subfolders x %d files, under %s%s; clean %s\n",
              shape.dayFolders, shape.subfolders, shape.files, root.c_str(), where.c_str(),
              engineOnly ? "by the purge alone, lines in a list" : "by \"删除全部\" on the window");

  // Each side cleans a tree of its own, made afresh for every run.
  enum class Kind { Ours, Find, Finds, Tmpfiles, Headless };
  struct Side {
    Side(std::string name, Kind what, unsigned n = 0)
        : label(std::move(name)), kind(what), threads(n) {}
    std::string label;
    Kind kind;
    unsigned threads;  // ours: 0 the default; parallel finds: how many
    std::vector<double> times, ratios;
    double seconds = 0;
  };
  std::vector<Side> sides{{"1 thread", Kind::Ours, 1}};
  if (threads.empty()) sides.push_back({"default", Kind::Ours, 0});
  for (const unsigned n : threads) sides.push_back({std::to_string(n) + " threads", Kind::Ours, n});
  // The memory of one window's clean alone: no other window before it.
  if (memory && !engineOnly) sides.erase(sides.begin());
  if (!headless.empty()) sides.push_back({"--clean", Kind::Headless});
  for (const unsigned n : parallelFinds)
    sides.push_back({std::to_string(n) + " finds", Kind::Finds, n});
  if (withTmpfiles) sides.push_back({"tmpfiles", Kind::Tmpfiles});
  sides.push_back({"find", Kind::Find});
  {
    Engine probe(cleanedAt, shape);  // the disk decides the default
    std::printf("threads: the default for this disk %u\n", probe.purger.workersFor());
  }

  bool same = true;
  for (int run = 0; run < runs; ++run) {
    const std::time_t now = std::time(nullptr);
    // New names every run: a share's client may still hold the last run's.
    const std::string round = "/run" + std::to_string(run + 1) + "/";
    const auto madeDir = [&](std::size_t i) { return madeAt + round + std::to_string(i); };
    const auto cleanedDir = [&](std::size_t i) { return cleanedAt + round + std::to_string(i); };
    int old = 0;
    for (std::size_t i = 0; i < sides.size(); ++i) old = buildTree(madeDir(i), shape, now);
    sync();  // on a disk, no side pays for writing the trees back

    std::string report, notes;
    bool runSame = true;
    std::vector<std::string> leftOurs;
    std::size_t oursLines = 0;
    const auto clean = [&](std::size_t i) {
      Side& side = sides[i];
      if (cold) dropCaches();
      const std::string dir = cleanedDir(i);
      std::size_t lines = 0;
      bool counted = false;
      char text[200] = "";
      if (side.kind == Kind::Find) {
        side.seconds = runFind(dir);
      } else if (side.kind == Kind::Finds) {
        side.seconds = runParallelFinds(dir, side.threads);
      } else if (side.kind == Kind::Tmpfiles) {
        side.seconds = runTmpfiles(dir, work);
      } else if (side.kind == Kind::Headless) {
        // Its lines name the emptied folders as well: its entries are checked.
        side.seconds = runHeadless(headless, dir + "/", shape, work, lines);
      } else {
        std::unique_ptr<Window> window;
        Engine engine(dir, shape);
        if (!engineOnly) {
          window = std::make_unique<Window>(work, shape, dir);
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
        lines = window ? window->form().Memo1.Lines().size() : engine.list.lines();
        counted = true;
        if (window && memory) {
          std::printf("peak resident memory after the clean: %.0f MB\n", peakMegabytes());
          auto* memo = dynamic_cast<qtui::WidgetPeer*>(window->form().Memo1.peer());
          const std::size_t read = memo ? qtui::readAccessibleText(memo->widget()) : 0;
          std::printf(
              "peak resident memory after one full read of the memo's text (%zu characters): "
              "%.0f MB\n",
              read, peakMegabytes());
        }
        runSame = runSame && (!window || window->boxes.empty());
        if (window && !window->boxes.empty()) notes += "  error box: " + window->boxes[0] + "\n";
        std::snprintf(text, sizeof text, " (user %.3f, system %.3f, %zu lines)", oursUser,
                      oursSystem, lines);
        if (oursLines == 0) oursLines = lines;
      }
      if (side.kind == Kind::Headless) std::snprintf(text, sizeof text, " (%zu lines)", lines);
      const auto left = entriesLeft(madeDir(i));
      if (side.kind == Kind::Tmpfiles) {
        // It judges folders by their own dates as well: a difference is
        // said, not counted against the clean.
        if (left != leftOurs) notes += "  tmpfiles left other entries\n";
      } else {
        if (leftOurs.empty()) leftOurs = left;
        runSame = runSame && left == leftOurs;
      }
      if (counted) runSame = runSame && lines == static_cast<std::size_t>(old);
      report += side.label + " " + std::to_string(side.seconds).substr(0, 6) + " s" + text + "; ";
    };
    // Alternate the order, so that no side always meets a warmer cache. Ours
    // goes first either way: the others' entries are compared with its.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < sides.size(); ++i) order.push_back(i);
    if (run % 2 == 1) std::reverse(order.begin(), order.end());
    std::stable_partition(order.begin(), order.end(),
                          [&](std::size_t i) { return sides[i].kind == Kind::Ours; });
    for (const std::size_t i : order) clean(i);
    const double findSeconds = sides.back().seconds;
    same = same && runSame;
    std::printf("run %d: %s\n%s  ratios to find:", run + 1, report.c_str(), notes.c_str());
    for (Side& side : sides) {
      side.times.push_back(side.seconds);
      side.ratios.push_back(side.seconds / findSeconds);
      if (side.kind != Kind::Find) std::printf(" %s %.3f", side.label.c_str(), side.ratios.back());
    }
    std::printf("; %d files deleted%s\n", old, runSame ? "" : "  MISMATCH");
    stdfs::remove_all(madeAt + round);
  }
  std::printf("median: find %.3f s", median(sides.back().times));
  for (const Side& side : sides)
    if (side.kind != Kind::Find)
      std::printf("; %s %.3f s, ratio %.3f", side.label.c_str(), median(side.times),
                  median(side.ratios));
  std::printf("%s\npeak resident memory: %.0f MB\n", same ? "" : "; RESULTS DIFFER",
              peakMegabytes());
  mount.reset();
  stdfs::remove_all(work);
  return same ? 0 : 1;
}
