// Tavrin run as a process, the way a scheduler runs it: no display, and a
// platform plugin that aborts if the windowing system is ever started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/log_tags.h"
#include "tests/support/table_rows.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What a tree holds: every entry with its type, size, mode and times, links
// not followed.
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const fs::path& root) {
  Snapshot snap;
  if (!fs::exists(fs::symlink_status(root))) return snap;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0) continue;
    std::ostringstream s;
    s << (st.st_mode & S_IFMT) << ' ' << (st.st_mode & 07777) << ' ' << st.st_size << ' '
      << st.st_mtim.tv_sec << '.' << st.st_mtim.tv_nsec;
    snap[fs::relative(it->path(), root).string()] = s.str();
  }
  return snap;
}

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tavrin-cli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // Readable by the unprivileged user some tests run as.
    chmod(root_.c_str(), 0755);
    fs::create_directories(root_ / "io");
    fs::create_directories(share());
    writeConfig();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path share() const { return root_ / "share"; }
  std::string shown(const std::string& relative) const { return share().string() + "/" + relative; }
  fs::path config() const { return root_ / "config.ini"; }

  void writeConfig(const std::string& dirs = "05, 06, 07", const std::string& deltype = "1",
                   const std::string& delday = "7", const std::string& deltime = "18:30",
                   std::string dir = "", const fs::path& at = {}) {
    if (dir.empty()) dir = share().string();
    std::ofstream(at.empty() ? config() : at)
        << "[config]\ndir = " << dir << "\ndirs = " << dirs << "\ndeltype = " << deltype
        << "\ndelday = " << delday << "\ndeltime = " << deltime << "\n";
  }

  // A file aged by its modification time; its creation time is now.
  fs::path file(const std::string& relative, int daysOld) {
    const fs::path path = share() / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
    age(path, daysOld);
    return path;
  }
  static void age(const fs::path& path, int daysOld) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto then = std::chrono::duration_cast<std::chrono::seconds>(now).count() -
                      static_cast<long long>(daysOld) * 86400 - 3600;
    const timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  }
  fs::path folder(const std::string& relative) {
    fs::create_directories(share() / relative);
    return share() / relative;
  }

  // Runs the program with the arguments, as the given program path and
  // under the prefix (a command that runs it as someone else).
  Result run(const std::vector<std::string>& args, const std::string& exe = TAVRIN_EXE,
             const std::string& prefix = "") const {
    std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " + prefix + " " + quoted(exe);
    for (const std::string& arg : args) command += " " + quoted(arg);
    const fs::path out = root_ / "io/out";
    const fs::path err = root_ / "io/err";
    command += " >" + quoted(out) + " 2>" + quoted(err) + " </dev/null";
    const int raw = std::system(command.c_str());
    Result result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    result.out = readAll(out);
    result.err = readAll(err);
    return result;
  }
  Result run(std::vector<std::string> args, bool withConfig) const {
    if (withConfig) {
      args.push_back("--config");
      args.push_back(config());
    }
    return run(args);
  }

  fs::path root_;
};

// The path of a file line, as the memo shows it, before its date.
std::string pathOf(const std::string& line) {
  return line.substr(0, line.find(log_tags::kDate));
}

// --- the dry run selects what the clean deletes ------------------------------------------

struct SelectionCase {
  const char* name;
  const char* deltype;
  const char* delday;
};

using table_rows::operator<<;

class SelectionTest : public CommandLineTest, public ::testing::WithParamInterface<SelectionCase> {
 protected:
  // Old and young files, always-purged ones in any case, folders that empty and
  // folders that keep something, hidden files, a link to a file outside.
  void makeTree() {
    file("05/old.txt", 30);
    file("05/young.txt", 1);
    file("05/.hidden-old", 40);
    file("05/setup.EXE", 0);
    file("05/a.exe.txt", 0);
    file("05/报表/上月.docx", 20);
    file("05/报表/子/旧.xls", 25);
    folder("05/empty/deeper");
    file("05/keeps/young.doc", 2);
    file("05/keeps/old.doc", 9);
    file("05/x.db/readme", 0);
    file("06/cache.Db", 0);
    file("06/run.bat", 3);
    file("06/notes", 8);
    folder("06/only-dirs/a/b");
    // Outside the share: never touched, also not through the link to it.
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside/target.txt") << "keep";
    age(root_ / "outside/target.txt", 100);
    fs::create_symlink(root_ / "outside/target.txt", share() / "05/link-out.txt");
    age(share() / "05/link-out.txt", 50);
    fs::create_symlink(root_ / "outside", share() / "06/dir-link");
    age(share() / "06/dir-link", 50);
  }
};

TEST_P(SelectionTest, DryRunFirstThenTheCleanDeletesExactlyThat) {
  writeConfig("05, 06, 07", GetParam().deltype, GetParam().delday);
  makeTree();
  const Snapshot before = snapshot(share());
  const Snapshot outsideBefore = snapshot(root_ / "outside");

  const Result dry = run({"--dry-run"}, true);
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.err, "");
  EXPECT_EQ(snapshot(share()), before) << "the dry run changed the tree";

  std::set<std::string> dryFiles;
  std::set<std::string> dryFolders;
  for (const std::string& line : linesOf(dry.out)) {
    if (line.find(log_tags::kDate) != std::string::npos) {
      EXPECT_TRUE(dryFolders.empty()) << "a file after the folders: " << line;
      EXPECT_TRUE(dryFiles.insert(pathOf(line)).second) << line;
    } else {
      const std::string tag = "　空文件夹，删除";
      ASSERT_GE(line.size(), tag.size()) << line;
      ASSERT_EQ(line.substr(line.size() - tag.size()), tag) << line;
      dryFolders.insert(line.substr(0, line.size() - tag.size()));
    }
  }
  EXPECT_FALSE(dryFiles.empty());

  const Result clean = run({"--clean"}, true);
  ASSERT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(clean.err, "");
  std::set<std::string> cleaned;
  for (const std::string& line : linesOf(clean.out)) {
    ASSERT_NE(line.find(log_tags::kDate), std::string::npos) << line;
    EXPECT_EQ(line.back(), ']') << line;
    cleaned.insert(pathOf(line));
  }
  EXPECT_EQ(cleaned, dryFiles);

  // What the dry run named is gone; what it did not name is still there.
  for (const auto& [relative, what] : before) {
    const std::string path = (share() / relative).string();
    const bool isFolder = what.rfind(std::to_string(S_IFDIR) + " ", 0) == 0;
    const bool named = isFolder ? dryFolders.count(path + "/") > 0 : dryFiles.count(path) > 0;
    EXPECT_EQ(fs::exists(fs::symlink_status(path)), !named) << path;
  }
  for (const char* top : {"05", "06", "07"}) EXPECT_TRUE(fs::is_directory(share() / top)) << top;
  EXPECT_EQ(readAll(root_ / "outside/target.txt"), "keep");
  EXPECT_EQ(snapshot(root_ / "outside"), outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(Settings, SelectionTest,
                         ::testing::Values(SelectionCase{"ModificationDate", "1", "7"},
                                           SelectionCase{"CreationDate", "0", "7"},
                                           SelectionCase{"NoDateChosen", "-1", "5"},
                                           SelectionCase{"EveryFile", "1", "-1"}),
                         table_rows::RowName());

TEST_F(CommandLineTest, DryRunGivesTheDecidingDateAgeAndDaysOrTheExtension) {
  writeConfig("05", "1", "7");
  file("05/old.txt", 30);
  file("05/tool.Exe", 0);
  file("05/sub/older.txt", 12);
  writeConfig("05", "1", "7");

  const Result dry = run({"--dry-run"}, true);

  ASSERT_EQ(dry.status, 0) << dry.err;
  const auto lines = linesOf(dry.out);
  const auto find = [&](const std::string& prefix) {
    for (const std::string& line : lines)
      if (line.rfind(prefix + log_tags::kDate, 0) == 0) return line.substr(line.find(']') + 1);
    return std::string("(missing)");
  };
  EXPECT_EQ(find(shown("05/old.txt")), "　修改日期，30 天 > 保留 7 天");
  EXPECT_EQ(find(shown("05/sub/older.txt")), "　修改日期，12 天 > 保留 7 天");
  EXPECT_EQ(find(shown("05/tool.Exe")), "　扩展名 .Exe，总是删除");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), shown("05/sub/") + "　空文件夹，删除");

  writeConfig("05", "0", "7");
  const Result byCreation = run({"--dry-run"}, true);
  ASSERT_EQ(byCreation.status, 0) << byCreation.err;
  // Every file here was made today: only the extension selects one.
  EXPECT_EQ(linesOf(byCreation.out).size(), 1u) << byCreation.out;
  EXPECT_NE(byCreation.out.find("扩展名 .Exe"), std::string::npos);
}

// --- one folder, the configuration beside the executable --------------------------------

TEST_F(CommandLineTest, FolderCleansThatConfiguredFolderOnly) {
  file("05/old.txt", 30);
  file("06/old.txt", 30);

  const Result result = run({"--clean", "--folder", "06"}, true);

  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(linesOf(result.out).size(), 1u) << result.out;
  EXPECT_EQ(pathOf(result.out), shown("06/old.txt"));
  EXPECT_TRUE(fs::exists(share() / "05/old.txt"));
  EXPECT_FALSE(fs::exists(share() / "06/old.txt"));
  EXPECT_FALSE(fs::exists(share() / "07")) << "only the named folder is made";
}

TEST_F(CommandLineTest, ConfigBesideTheExecutableAlsoThroughALinkOnThePath) {
  fs::create_directories(root_ / "opt/tavrin");
  fs::create_directories(root_ / "bin");
  fs::copy_file(TAVRIN_EXE, root_ / "opt/tavrin/Tavrin");
  fs::create_symlink("../opt/tavrin/Tavrin", root_ / "bin/tavrin");
  writeConfig("05", "1", "7", "18:30", "", root_ / "opt/tavrin/config.ini");
  file("05/old.txt", 30);

  const Result result = run({"--clean"}, (root_ / "bin/tavrin").string());

  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(pathOf(result.out), shown("05/old.txt"));
  EXPECT_FALSE(fs::exists(share() / "05/old.txt"));
}

// --- what stops a run, and what it says ---------------------------------------------------

struct StatusCase {
  const char* name;
  std::vector<std::string> args;
  bool withConfig;
  // Settings: dirs, deltype, delday, deltime, dir ("" for the share).
  std::vector<std::string> config;
  int status;
  const char* out;  // a text the output holds ("" for no output at all)
  const char* err;  // a text the error output holds ("" for none at all)
};

class StatusTest : public CommandLineTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTest, ExitStatusAndMessages) {
  const StatusCase& c = GetParam();
  if (!c.config.empty())
    writeConfig(c.config[0], c.config[1], c.config[2], c.config[3], c.config[4]);
  file("05/old.txt", 30);
  file("05/young.txt", 1);
  Snapshot before = snapshot(share());

  const Result result = run(c.args, c.withConfig);

  EXPECT_EQ(result.status, c.status) << result.out << result.err;
  if (*c.out == '\0')
    EXPECT_EQ(result.out, "");
  else
    EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
  if (*c.err == '\0')
    EXPECT_EQ(result.err, "");
  else
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
  if (c.status == 2) {
    EXPECT_EQ(snapshot(share()), before) << "a stopped run changed the tree";
  }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, StatusTest,
    ::testing::Values(
        StatusCase{"Help", {"--help"}, false, {}, 0, "--dry-run", ""},
        StatusCase{"Version", {"--version"}, false, {}, 0, "Tavrin " TAVRIN_VERSION "\n", ""},
        StatusCase{"UnknownOption", {"--clean", "--bogus"}, true, {}, 2, "", "未知选项：--bogus"},
        StatusCase{"StrayArgument", {"--clean", "05"}, true, {}, 2, "", "多余的参数：05"},
        StatusCase{"OptionValueMissing", {"--clean", "--config"}, false, {}, 2, "", "需要一个值"},
        StatusCase{"FolderAloneDeletesNothing",
                   {"--folder", "05"},
                   true,
                   {},
                   2,
                   "",
                   "请给出 --clean 或 --dry-run"},
        StatusCase{
            "UnconfiguredFolder", {"--clean", "--folder", "5"}, true, {}, 2, "", "\"5\" 不是"},
        StatusCase{"MissingConfig",
                   {"--clean", "--config", "/nonexistent/config.ini"},
                   false,
                   {},
                   2,
                   "",
                   "找不到设置文件：/nonexistent/config.ini"},
        StatusCase{"DaysToKeepNoInteger",
                   {"--clean"},
                   true,
                   {"05", "1", "abc", "18:30", ""},
                   2,
                   "",
                   "'abc' is not a valid integer value."},
        StatusCase{"DaysToKeepNoIntegerInADryRun",
                   {"--dry-run"},
                   true,
                   {"05", "1", "\" 7 \"", "18:30", ""},
                   2,
                   "",
                   "' 7 ' is not a valid integer value."},
        StatusCase{"DateTypeNoInteger",
                   {"--clean"},
                   true,
                   {"05", "x", "7", "18:30", ""},
                   2,
                   "",
                   "'x' is not a valid integer value."},
        StatusCase{"TimeNoTime",
                   {"--clean"},
                   true,
                   {"05", "1", "7", "25:61", ""},
                   2,
                   "",
                   "'25:61' is not a valid time."},
        StatusCase{"NoBaseDirectory",
                   {"--clean"},
                   true,
                   {"05", "1", "7", "18:30", " "},
                   2,
                   "",
                   "未设置基础目录"},
        StatusCase{"FolderWithoutParent",
                   {"--clean"},
                   true,
                   {"05, none/06", "1", "7", "18:30", ""},
                   1,
                   "/05/old.txt",
                   "无法打开，未清理："},
        StatusCase{"NothingToDelete", {"--clean"}, true, {"07", "1", "7", "18:30", ""}, 0, "", ""}),
    table_rows::RowName());

// --- failures ---------------------------------------------------------------------------------

TEST_F(CommandLineTest, FilesThatCannotGoAndFoldersThatCannotBeOpenedGoToStandardError) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the clean as another user";
  writeConfig("05");
  file("05/old.txt", 30);
  file("05/locked/old.txt", 30);
  chmod((share() / "05/locked").c_str(), 0700);  // root's, so nobody cannot list it
  const fs::path mine = folder("05/mine");
  file("05/mine/old.txt", 30);
  ASSERT_EQ(chown(mine.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown((share() / "05/mine/old.txt").c_str(), 65534, 65534), 0);

  const Result result = run({"--clean", "--config", config()}, TAVRIN_EXE,
                            "setpriv --reuid=65534 --regid=65534 --clear-groups --");

  EXPECT_EQ(result.status, 1) << result.out << result.err;
  EXPECT_EQ(pathOf(result.out), shown("05/mine/old.txt"));
  EXPECT_EQ(linesOf(result.out).size(), 1u) << result.out;
  const auto errors = linesOf(result.err);
  // In walk order, which is the order the folder lists them in.
  ASSERT_EQ(errors.size(), 2u) << result.err;
  std::vector<std::string> seen;
  for (const std::string& line : errors) {
    if (line.find(log_tags::kFailed + "Permission denied") != std::string::npos)
      seen.push_back(pathOf(line));
    else
      seen.push_back(line);
  }
  std::sort(seen.begin(), seen.end());
  // A folder passed over is named without its delimiter, and says why.
  EXPECT_EQ(seen,
            (std::vector<std::string>{shown("05/locked") + log_tags::kSkipped + "Permission denied",
                                      shown("05/old.txt")}));
  EXPECT_TRUE(fs::exists(share() / "05/old.txt"));
  EXPECT_TRUE(fs::exists(share() / "05/locked/old.txt"));
}

}  // namespace
