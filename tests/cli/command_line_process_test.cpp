// Tavrin run as a process, the way a scheduler runs it: no display, and a
// platform plugin that aborts if the windowing system is ever started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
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

// Makes one shell word of any text: inside single quotes only the quote itself is special, so each
// one closes the word, adds an escaped quote and opens it again. The text a'b becomes 'a'\''b'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A missing file and an empty one both read as "", so a comparison with "" does not show that the
// file was there.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A last line counts with or without its newline, and an empty text has no lines, so the size of
// the result is the number of lines printed.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What a tree holds: every entry with its type, size, mode and times, links
// not followed.
using Snapshot = std::map<std::string, std::string>;

// The keys are paths relative to root, and root itself has no entry. A root that does not exist
// gives an empty map. Each value starts with the type bits in decimal and a space, which
// SelectionTest uses to tell folders from files, so that order has to stay.
Snapshot snapshot(const fs::path& root) {
  Snapshot snap;
  if (!fs::exists(fs::symlink_status(root))) return snap;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    struct stat st {};
    // lstat describes a link itself and not its target. The access time is left out of the text
    // below, because merely listing a folder may change it.
    if (lstat(it->path().c_str(), &st) != 0) continue;
    std::ostringstream s;
    // The change time too: a mode set and set back again shows there.
    s << (st.st_mode & S_IFMT) << ' ' << (st.st_mode & 07777) << ' ' << st.st_uid << ' '
      << st.st_size << ' ' << st.st_mtim.tv_sec << '.' << st.st_mtim.tv_nsec << ' '
      << st.st_ctim.tv_sec << '.' << st.st_ctim.tv_nsec;
    snap[fs::relative(it->path(), root).string()] = s.str();
  }
  return snap;
}

// Gives each test a directory of its own: share holds the tree to clean, config.ini the settings
// and io the captured output. The last two lie outside the share, so they do not show in its
// snapshots.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tavrin-cli-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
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
    // The overload with an error code does not throw, so a leftover that cannot be removed does
    // not turn into a test failure.
    fs::remove_all(root_, ignored);
  }

  fs::path share() const { return root_ / "share"; }
  std::string shown(const std::string& relative) const { return share().string() + "/" + relative; }
  fs::path config() const { return root_ / "config.ini"; }

  void writeConfig(const std::string& dirs = "05, 06, 07", const std::string& deltype = "1",
                   const std::string& delday = "7", const std::string& deltime = "18:30",
                   std::string dir = "", const fs::path& at = {}) {
    // Only an entirely empty dir stands for the share. A single blank is written as it is, which
    // is how the NoBaseDirectory case gets a setting without a path.
    if (dir.empty()) dir = share().string();
    // Opening truncates, so a second call replaces the settings. The stream is a temporary and
    // closes at the end of the statement, so the file is complete before the program starts.
    std::ofstream(at.empty() ? config() : at)
        << "[config]\ndir = " << dir << "\ndirs = " << dirs << "\ndeltype = " << deltype
        << "\ndelday = " << delday << "\ndeltime = " << deltime << "\n";
  }

  // A file aged by its modification time; its creation time is now.
  fs::path file(const std::string& relative, int daysOld) {
    const fs::path path = share() / relative;
    fs::create_directories(path.parent_path());
    // The temporary stream is closed by the end of this line. The time is set afterwards, since a
    // later write would make the file new again.
    std::ofstream(path) << "x";
    age(path, daysOld);
    return path;
  }
  static void age(const fs::path& path, int daysOld) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // One hour is added to the whole days: 30 gives 30 days and 1 hour, which still counts as 30
    // whole days for the next 23 hours, and 0 gives a file one hour old.
    const auto then = std::chrono::duration_cast<std::chrono::seconds>(now).count() -
                      static_cast<long long>(daysOld) * 86400 - 3600;
    const timespec times[2] = {{then, 0}, {then, 0}};
    // For a link this sets the time of the link and not of its target, so the two can have
    // different ages.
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
    // The display variables are removed and xcb is named, so starting the windowing system would
    // fail visibly. The prefix stands after env and before the program, so the other user's
    // process inherits the same environment.
    std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " + prefix + " " + quoted(exe);
    for (const std::string& arg : args) command += " " + quoted(arg);
    const fs::path out = root_ / "io/out";
    const fs::path err = root_ / "io/err";
    // The calling shell opens these files before the prefix changes the user, so a program running
    // as someone else can still write into io. Each run truncates them, so nothing is left from
    // the run before.
    command += " >" + quoted(out) + " 2>" + quoted(err) + " </dev/null";
    const int raw = std::system(command.c_str());
    Result result;
    // Death by a signal becomes 128 plus its number, 134 for signal 6. A shell reports a killed
    // child the same way, so the result is the same whether or not a shell stands between.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    result.out = readAll(out);
    result.err = readAll(err);
    return result;
  }
  // Without the flag the arguments go on unchanged, and the program has to do without a named
  // settings file. The list is taken by value because it is extended here.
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
  // A line without a date tag comes back whole, since find then gives npos. Given a whole output
  // whose first line has a date, this yields the path of that first line.
  return line.substr(0, line.find(log_tags::kDate));
}

constexpr std::string_view kForetoldRemoval = "　空文件夹，删除";

// The clean's standard output or standard error as a dry run's foretells it
// (log_tags::asTheClean of each line).
std::string foretold(const std::string& dryOut) {
  std::string clean;
  for (const std::string& line : linesOf(dryOut))
    if (const std::string cleans = log_tags::asTheClean(line); !cleans.empty())
      clean += cleans + "\n";
  return clean;
}

// Standard error without the line that opens a run and the summary that ends
// it: what went wrong, if anything.
std::string problemsOf(const std::string& err) {
  std::string problems;
  for (const std::string& line : linesOf(err)) {
    // Searching backwards from position 0 matches at the start of a line and nowhere else, so a
    // path that contains one of these words still counts as a problem.
    if (line.rfind("清理开始：", 0) == 0 || line.rfind("演习开始：", 0) == 0 ||
        line.rfind("清理结束：", 0) == 0 || line.rfind("演习结束", 0) == 0)
      continue;
    problems += line + "\n";
  }
  return problems;
}

// --- the dry run selects what the clean deletes ------------------------------------------

struct SelectionCase {
  const char* name;
  // Kept as text and written into the settings as it stands, so values such as "-1" go through the
  // program's own parsing.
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
    // Aged 0 days, so the date alone would not select it with 7 days to keep. The next file has
    // ".exe" in the middle of its name, and further down "x.db" is a folder: neither is a file
    // with that extension.
    file("05/setup.EXE", 0);
    file("05/a.exe.txt", 0);
    file("05/报表/上月.docx", 20);
    file("05/报表/子/旧.xls", 25);
    // Nested folders without any file, to be compared with those that lose their files during the
    // clean.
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
    // The link is 50 days old while its target is 100 days old, so the two carry different times.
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
  EXPECT_EQ(problemsOf(dry.err), "");
  EXPECT_EQ(snapshot(share()), before) << "the dry run changed the tree";

  std::set<std::string> dryFiles;
  std::set<std::string> dryFolders;
  for (const std::string& line : linesOf(dry.out)) {
    if (line.find(log_tags::kDate) != std::string::npos) {
      EXPECT_TRUE(dryFiles.insert(pathOf(line)).second) << line;
    } else if (line.find("　不存在，将创建") == std::string::npos) {
      ASSERT_GE(line.size(), kForetoldRemoval.size()) << line;
      ASSERT_EQ(line.substr(line.size() - kForetoldRemoval.size()), kForetoldRemoval) << line;
      dryFolders.insert(line.substr(0, line.size() - kForetoldRemoval.size()));
    }
  }
  EXPECT_FALSE(dryFiles.empty());

  const Result clean = run({"--clean"}, true);
  ASSERT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(problemsOf(clean.err), "");
  EXPECT_EQ(clean.out, foretold(dry.out)) << "the clean did not do what its dry run said";

  // What the dry run named is gone; what it did not name is still there.
  for (const auto& [relative, what] : before) {
    const std::string path = (share() / relative).string();
    const bool isFolder = what.rfind(std::to_string(S_IFDIR) + " ", 0) == 0;
    const bool named = isFolder ? dryFolders.count(path) > 0 : dryFiles.count(path) > 0;
    EXPECT_EQ(fs::exists(fs::symlink_status(path)), !named) << path;
  }
  for (const char* top : {"05", "06", "07"}) EXPECT_TRUE(fs::is_directory(share() / top)) << top;
  EXPECT_EQ(readAll(root_ / "outside/target.txt"), "keep");
  EXPECT_EQ(snapshot(root_ / "outside"), outsideBefore);
}

// By creation date every file is new, which leaves the extension as the one reason to delete. With
// -1 days to keep even a file of 0 days is over the limit, as 0 > -1.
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
  // Returns the remark behind the date of the line that starts with the given path. A path that is
  // not listed gives "(missing)", so the failed comparison says what went wrong.
  const auto find = [&](const std::string& prefix) {
    for (const std::string& line : lines)
      if (line.rfind(prefix + log_tags::kDate, 0) == 0) return line.substr(line.find(']') + 1);
    return std::string("(missing)");
  };
  EXPECT_EQ(find(shown("05/old.txt")), "　修改日期，30 天 > 保留 7 天");
  EXPECT_EQ(find(shown("05/sub/older.txt")), "　修改日期，12 天 > 保留 7 天");
  // The extension is shown as the file name spells it, ".Exe", though it is matched regardless of
  // case.
  EXPECT_EQ(find(shown("05/tool.Exe")), "　扩展名 .Exe，总是删除");
  // The emptied folder's removal comes right after its walk, as in the clean.
  const auto sub = std::find(lines.begin(), lines.end(), shown("05/sub") + "　空文件夹，删除");
  // Both checks guard the step back to the line before: sub must point to a line, and not to the
  // first one.
  ASSERT_NE(sub, lines.end()) << dry.out;
  ASSERT_NE(sub, lines.begin());
  EXPECT_EQ(pathOf(*(sub - 1)), shown("05/sub/older.txt"));

  // The dry run deleted nothing, so the same tree serves again and the deciding date is all that
  // changes.
  writeConfig("05", "0", "7");
  const Result byCreation = run({"--dry-run"}, true);
  ASSERT_EQ(byCreation.status, 0) << byCreation.err;
  // Every file here was made today: only the extension selects one, and the
  // folder keeps its file.
  EXPECT_EQ(linesOf(byCreation.out).size(), 1u) << byCreation.out;
  EXPECT_NE(byCreation.out.find("扩展名 .Exe"), std::string::npos);
}

// --- one folder, the configuration beside the executable --------------------------------

TEST_F(CommandLineTest, FolderCleansThatConfiguredFolderOnly) {
  file("05/old.txt", 30);
  file("06/old.txt", 30);

  // Both folders hold a file old enough to go, so the file left in "05" shows that the option, and
  // not the age, spared it.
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
  // A relative target is resolved from the directory of the link: from bin it leads to
  // opt/tavrin/Tavrin.
  fs::create_symlink("../opt/tavrin/Tavrin", root_ / "bin/tavrin");
  // The settings lie beside the real executable and none lie in bin, so a search beside the link
  // would find nothing.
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
  // When false the arguments are passed as they stand, for cases that name their own settings file
  // or need none.
  bool withConfig;
  // Settings: dirs, deltype, delday, deltime, dir ("" for the share).
  std::vector<std::string> config;
  // In the cases below 0 is a run without problems, 1 a run that went ahead but left something
  // undone, and 2 a run stopped before it changed anything.
  int status;
  const char* out;  // a text the output holds ("" for no output at all)
  const char* err;  // a text the error output holds ("" for none at all)
};

class StatusTest : public CommandLineTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTest, ExitStatusAndMessages) {
  const StatusCase& c = GetParam();
  if (!c.config.empty()) {
    std::string dir = c.config[4];
    if (dir.rfind("{root}", 0) == 0) dir.replace(0, 6, root_.string());
    writeConfig(c.config[0], c.config[1], c.config[2], c.config[3], dir);
  }
  file("05/old.txt", 30);
  file("05/young.txt", 1);
  Snapshot before = snapshot(share());

  const Result result = run(c.args, c.withConfig);

  EXPECT_EQ(result.status, c.status) << result.out << result.err;
  if (*c.out == '\0')
    EXPECT_EQ(result.out, "");
  else
    EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
  std::string said = c.err;
  if (const std::size_t at = said.find("{share}"); at != std::string::npos)
    said.replace(at, 7, share().string());
  if (said.empty())
    EXPECT_EQ(problemsOf(result.err), "");
  else
    EXPECT_NE(result.err.find(said), std::string::npos) << result.err;
  if (c.status == 2) {
    EXPECT_EQ(snapshot(share()), before) << "a stopped run changed the tree";
    std::set<std::string> beside;
    for (const auto& entry : fs::directory_iterator(root_))
      beside.insert(entry.path().filename().string());
    EXPECT_EQ(beside, (std::set<std::string>{"config.ini", "io", "share"})) << "made beside";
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
        // --config alone is the window's, which needs a display.
        StatusCase{"ConfigAloneOpensTheWindow", {}, true, {}, 2, "", "没有图形显示，无法打开窗口"},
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
                   "config.ini 中 \"delday\" 的值：'abc' is not a valid integer value."},
        StatusCase{"CleanAndDryRunTogether",
                   {"--clean", "--dry-run"},
                   true,
                   {},
                   2,
                   "",
                   "--clean 和 --dry-run 只能选一个"},
        StatusCase{"NothingConfigured",
                   {"--clean"},
                   true,
                   {"", "1", "7", "18:30", ""},
                   2,
                   "",
                   "config.ini 中 \"dirs\" 没有配置任何文件夹"},
        // The base directory is never cleaned, whatever spelling names it.
        StatusCase{
            "OnlyTheBaseDirectoryConfigured",
            {"--clean"},
            true,
            {", ., 05/.., ./", "1", "7", "18:30", ""},
            2,
            "",
            "config.ini 中 \"dirs\" 的文件夹都是基础目录 {share}/，基础目录从不清理：没有可清理的"},
        StatusCase{"FolderThatIsTheBaseDirectory",
                   {"--dry-run", "--folder", ""},
                   true,
                   {"05,", "1", "7", "18:30", ""},
                   2,
                   "",
                   "\"\" 是基础目录 {share}/，基础目录从不清理：没有可清理的"},
        StatusCase{"BaseDirectoryAmongOthers",
                   {"--clean"},
                   true,
                   {"05/.., 05", "1", "7", "18:30", ""},
                   0,
                   "/05/old.txt",
                   "{share}/05/..　是基础目录，基础目录从不清理\n"},
        StatusCase{"MissingBaseDirectory",
                   {"--clean"},
                   true,
                   {"05, 06", "1", "7", "18:30", "/nonexistent/share"},
                   1,
                   "",
                   "/nonexistent/share　未清理：No such file or directory\n清理结束"},
        StatusCase{"SettingsFileIsAFolder",
                   {"--clean", "--config", "/"},
                   false,
                   {},
                   2,
                   "",
                   "无法读取设置文件：/（是文件夹，不是普通文件）"},
        StatusCase{"SettingsFileIsADevice",
                   {"--clean", "--config", "/dev/zero"},
                   false,
                   {},
                   2,
                   "",
                   "无法读取设置文件：/dev/zero（不是普通文件）"},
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
                   "config.ini 中 \"deltype\" 的值：'x' is not a valid integer value."},
        // The time is the window's timer's: a run without the window needs
        // none and looks at none.
        StatusCase{
            "NoTimeNeeded", {"--clean"}, true, {"05", "1", "7", "", ""}, 0, "/05/old.txt", ""},
        StatusCase{"TimeNoTimeIgnored",
                   {"--clean"},
                   true,
                   {"05", "1", "7", "25:61", ""},
                   0,
                   "/05/old.txt",
                   ""},
        StatusCase{"NoBaseDirectory",
                   {"--clean"},
                   true,
                   {"05", "1", "7", "18:30", " "},
                   2,
                   "",
                   "未设置基础目录"},
        // Cut at the reader's limit, the base would be the test's own folder.
        StatusCase{"DirPastTheReadersCut",
                   {"--clean"},
                   true,
                   {"05, 06", "1", "7", "", "{root}" + std::string(2100, '/') + "share"},
                   2,
                   "",
                   "config.ini 中 \"dir\" 的值长于 2047 个字符，不能使用"},
        StatusCase{"DirsPastTheReadersCut",
                   {"--dry-run"},
                   true,
                   {"05, " + std::string(2100, 'x'), "1", "7", "", ""},
                   2,
                   "",
                   "config.ini 中 \"dirs\" 的值长于 2047 个字符，不能使用"},
        StatusCase{"FolderWithoutParent",
                   {"--clean"},
                   true,
                   {"05, none/06", "1", "7", "18:30", ""},
                   1,
                   "/05/old.txt",
                   "/share/none/06　未能创建：上级文件夹不存在"},
        StatusCase{"DryRunSaysItWouldMakeAMissingFolder",
                   {"--dry-run"},
                   true,
                   {"05, 06", "1", "7", "", ""},
                   0,
                   "/share/06　不存在，将创建\n",
                   ""},
        StatusCase{"NothingToDelete", {"--clean"}, true, {"07", "1", "7", "18:30", ""}, 0, "", ""}),
    table_rows::RowName());

// --- failures ---------------------------------------------------------------------------------

TEST_F(CommandLineTest, FilesThatCannotGoAndFoldersThatCannotBeOpenedGoToStandardError) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the clean as another user";
  writeConfig("05");
  // Deleting a file takes write permission on the folder that holds it. "05" belongs to root, so
  // the other user can see this file but not remove it.
  file("05/old.txt", 30);
  file("05/locked/old.txt", 30);
  chmod((share() / "05/locked").c_str(), 0700);  // root's, so nobody cannot list it
  const fs::path mine = folder("05/mine");
  file("05/mine/old.txt", 30);
  // The folder and its file both go to the other user, so the file can be deleted. Removing "mine"
  // itself would need write permission on "05".
  ASSERT_EQ(chown(mine.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown((share() / "05/mine/old.txt").c_str(), 65534, 65534), 0);

  const Result result = run({"--clean", "--config", config()}, TAVRIN_EXE,
                            "setpriv --reuid=65534 --regid=65534 --clear-groups --");

  EXPECT_EQ(result.status, 1) << result.out << result.err;
  EXPECT_EQ(pathOf(result.out), shown("05/mine/old.txt"));
  EXPECT_EQ(linesOf(result.out).size(), 1u) << result.out;
  const auto errors = linesOf(problemsOf(result.err));
  // In walk order, which is the order the folder lists them in.
  ASSERT_EQ(errors.size(), 3u) << result.err;
  std::vector<std::string> seen;
  for (const std::string& line : errors) {
    // A file that was refused is reduced to its path, because its line carries a date. A line with
    // any other reason stays whole and fails the comparison below.
    if (line.find(log_tags::kFailed + "Permission denied") != std::string::npos)
      seen.push_back(pathOf(line));
    else
      seen.push_back(line);
  }
  // The order of a folder's entries depends on the file system, so both sides are compared sorted.
  std::sort(seen.begin(), seen.end());
  // A folder passed over is named without its delimiter, and says why.
  // The folder it emptied cannot go: root's folder holds it.
  EXPECT_EQ(seen, (std::vector<std::string>{shown("05/locked") + "　未清理：Permission denied",
                                            shown("05/mine") + "　未删除：Permission denied",
                                            shown("05/old.txt")}));
  EXPECT_TRUE(fs::exists(share() / "05/old.txt"));
  EXPECT_TRUE(fs::exists(share() / "05/locked/old.txt"));
}

}  // namespace

namespace {

// --- what the command line promises an administrator -----------------------------------

// --- a run cut short names every file it deleted -----------------------------------------

constexpr std::string_view kNotWritten = "　（未能写到标准输出）";

// A tree of old files, more lines than a pipe or a block of output holds;
// the files' paths as the lines name them.
class CutShortTest : public CommandLineTest {
 protected:
  std::set<std::string> makeOldFiles(int folders, int files) {
    std::string dirs;
    std::set<std::string> paths;
    for (int d = 0; d < folders; ++d) {
      const std::string name = "d" + std::to_string(d);
      dirs += (d > 0 ? ", " : "") + name;
      for (int f = 0; f < files; ++f)
        paths.insert(file(name + "/old-file-number-" + std::to_string(f) + ".tmp", 30).string());
    }
    writeConfig(dirs);
    return paths;
  }
  static std::set<std::string> gone(const std::set<std::string>& paths) {
    std::set<std::string> left;
    for (const std::string& path : paths)
      if (!fs::exists(path)) left.insert(path);
    return left;
  }
  // The files the whole lines of out name, and those err names as not
  // written; each may be named once only.
  static std::multiset<std::string> named(const std::string& out, const std::string& err) {
    std::multiset<std::string> paths;
    // A line cut in the middle has no line feed: it names nothing here.
    const std::string whole = out.substr(0, out.rfind('\n') + 1);
    for (const std::string& line : linesOf(whole))
      if (line.find(log_tags::kDate) != std::string::npos) paths.insert(pathOf(line));
    for (const std::string& line : linesOf(err))
      if (line.size() > kNotWritten.size() &&
          line.compare(line.size() - kNotWritten.size(), std::string::npos, kNotWritten) == 0)
        paths.insert(pathOf(line));
    return paths;
  }
  static std::size_t summaryCount(const std::string& err) {
    const std::size_t at = err.find("清理结束：删除文件 ");
    if (at == std::string::npos) return SIZE_MAX;
    return std::stoul(err.substr(at + std::string_view("清理结束：删除文件 ").size()));
  }
  std::string command() const {
    return "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " + quoted(TAVRIN_EXE) +
           " --clean --config " + quoted(config());
  }
};

struct OutputCase {
  const char* name;
  const char* redirect;  // standard output's
};

class OutputCutShort : public CutShortTest, public ::testing::WithParamInterface<OutputCase> {};

// Nothing of the output gets out: every file deleted is named on standard
// error, the summary counts them all, the status says lines were lost.
TEST_P(OutputCutShort, NamesEveryDeletedFileOnStandardError) {
  const std::set<std::string> files = makeOldFiles(4, 1500);
  const int raw = std::system(
      (command() + " " + GetParam().redirect + " 2>" + quoted(root_ / "io/err")).c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 3);
  const std::string err = readAll(root_ / "io/err");
  EXPECT_NE(err.find("日志行无法写出"), std::string::npos) << err;
  const std::set<std::string> deleted = gone(files);
  EXPECT_FALSE(deleted.empty());
  EXPECT_EQ(named("", err), std::multiset<std::string>(deleted.begin(), deleted.end()));
  EXPECT_EQ(summaryCount(err), deleted.size()) << err;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, OutputCutShort,
                         ::testing::Values(OutputCase{"DiskFull", ">/dev/full"},
                                           OutputCase{"Closed", ">&-"}),
                         table_rows::RowName());

// A reader that stops after one line: what went into the pipe before it
// closed is out, the rest is named on standard error, and the summary
// counts every file deleted.
TEST_F(CutShortTest, PipeClosedAfterOneLineCountsEveryDeletedFile) {
  const std::set<std::string> files = makeOldFiles(4, 1500);
  const int raw =
      std::system(("(" + command() + " 2>" + quoted(root_ / "io/err") + "; echo $? >" +
                   quoted(root_ / "io/status") + ") | head -n 1 >" + quoted(root_ / "io/out"))
                      .c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(readAll(root_ / "io/status"), "3\n");
  const std::string err = readAll(root_ / "io/err");
  const std::set<std::string> deleted = gone(files);
  EXPECT_EQ(summaryCount(err), deleted.size()) << err;
  EXPECT_EQ(linesOf(readAll(root_ / "io/out")).size(), 1u);
  // Those named on standard error are gone, and were not written.
  const std::multiset<std::string> unwritten = named("", err);
  EXPECT_FALSE(unwritten.empty());
  for (const std::string& path : unwritten) EXPECT_EQ(deleted.count(path), 1u) << path;
}

// A file system that fills up in the middle of a line: the lines before it
// are whole in the file, the cut one and every later one are named whole on
// standard error.
TEST_F(CutShortTest, DiskThatFillsMidLineNamesTheCutLineWhole) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
  const std::set<std::string> files = makeOldFiles(4, 1500);
  const fs::path small = root_ / "small";
  fs::create_directories(small);
  if (std::system(("mount -t tmpfs -o size=40k tmpfs " + quoted(small) + " 2>/dev/null").c_str()) !=
      0)
    GTEST_SKIP() << "no tmpfs can be mounted here";
  // An odd fill, so that the space ends inside a line.
  std::ofstream(small / "fill") << std::string(1237, 'f');
  const int raw = std::system(
      (command() + " >" + quoted(small / "out") + " 2>" + quoted(root_ / "io/err")).c_str());
  const std::string out = readAll(small / "out");
  std::system(("umount " + quoted(small)).c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 3);
  const std::string err = readAll(root_ / "io/err");
  const std::set<std::string> deleted = gone(files);
  EXPECT_FALSE(out.empty());
  EXPECT_EQ(named(out, err), std::multiset<std::string>(deleted.begin(), deleted.end()));
  EXPECT_EQ(summaryCount(err), deleted.size()) << err;
  if (out.back() != '\n') {
    const std::string cut = out.substr(out.rfind('\n') + 1);
    EXPECT_NE(err.find("\n" + cut), std::string::npos) << "the cut line named whole: " << cut;
  }
}

struct SignalCase {
  const char* name;
  int signal;
  // The reader takes nothing more until the clean has ended.
  bool readerStalls = false;
};

class SignalCutShort : public CutShortTest, public ::testing::WithParamInterface<SignalCase> {};

// A signal in the middle of a clean: no deletion after it, every file
// deleted named (on standard output, or on standard error when its line
// could not go), the summary, and 128 + the signal. The clean is held in
// the middle by a pipe that is not read until the signal is sent, or, where
// the reader stalls, until the clean has ended.
TEST_P(SignalCutShort, StopsThePassAndNamesEveryDeletedFile) {
  const std::set<std::string> files = makeOldFiles(10, 2000);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const std::string shell = "exec " + command() + " 2>" + quoted(root_ / "io/err") + " </dev/null";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    execl("/bin/sh", "sh", "-c", shell.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (!GetParam().readerStalls) close(pipeFds[1]);
  std::string out;
  char buffer[4096];
  if (GetParam().readerStalls) {
    // Nothing read: the clean fills the pipe, then its writes wait. The
    // parent's writing end tells when no more goes in.
    pollfd full{pipeFds[1], POLLOUT, 0};
    for (int i = 0; i < 3000 && poll(&full, 1, 0) == 1; ++i) usleep(10000);
    ASSERT_EQ(poll(&full, 1, 0), 0) << "the pipe never filled";
    close(pipeFds[1]);
  } else {
    // The first lines: the clean is under way, then held by the full pipe.
    const ssize_t first = read(pipeFds[0], buffer, sizeof buffer);
    ASSERT_GT(first, 0);
    out.append(buffer, static_cast<std::size_t>(first));
  }
  ASSERT_EQ(kill(child, GetParam().signal), 0);
  int raw = 0;
  bool reaped = false;
  if (GetParam().readerStalls) {
    // A generous bound, so that a clean held by its output fails the test
    // instead of hanging it.
    pid_t ended = 0;
    for (int i = 0; i < 300 && (ended = waitpid(child, &raw, WNOHANG)) == 0; ++i) usleep(100000);
    reaped = ended == child;
    EXPECT_TRUE(reaped) << "held by the stalled reader after the signal";
  }
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  if (!reaped) {
    ASSERT_EQ(waitpid(child, &raw, 0), child);
  }

  ASSERT_TRUE(WIFEXITED(raw)) << "ended by the signal";
  EXPECT_EQ(WEXITSTATUS(raw), 128 + GetParam().signal);
  const std::string err = readAll(root_ / "io/err");
  const std::set<std::string> deleted = gone(files);
  EXPECT_LT(deleted.size(), files.size()) << "the clean went on to the end";
  EXPECT_EQ(out.back(), '\n') << "the last line whole";
  EXPECT_EQ(named(out, err), std::multiset<std::string>(deleted.begin(), deleted.end()));
  EXPECT_EQ(summaryCount(err), deleted.size()) << err;
  EXPECT_NE(err.find("，清理已停止"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, SignalCutShort,
    ::testing::Values(SignalCase{"Interrupt", SIGINT}, SignalCase{"Terminate", SIGTERM},
                      SignalCase{"HangUp", SIGHUP},
                      SignalCase{"TerminateWhileTheReaderStalls", SIGTERM, true}),
    table_rows::RowName());

struct MoveCase {
  const char* name;
  // No signal may wait queued for the user: the kernel tells of the move in
  // another way than when one may.
  bool noPendingSignals;
};

class FolderMovedOut : public CommandLineTest, public ::testing::WithParamInterface<MoveCase> {};

// Another program moves the folder being cleaned out of the base directory
// with mv: the clean is held still at its first line for the move, and
// afterwards deletes at most the one file it had begun on at the new place.
TEST_P(FolderMovedOut, LosesAtMostTheDeletionUnderWay) {
  constexpr int kFiles = 3000;  // far more lines than a pipe holds
  for (int i = 0; i < kFiles; ++i) file("a/project/f" + std::to_string(i) + ".txt", 30);
  writeConfig("a");
  fs::create_directories(root_ / "archive");
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const std::string err = (root_ / "io/err").string();
  const std::string cfg = config().string();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    dup2(errFd, 2);
    close(out[0]);
    close(out[1]);
    unsetenv("DISPLAY");
    const rlimit none{0, 0};
    if (GetParam().noPendingSignals && setrlimit(RLIMIT_SIGPENDING, &none) != 0) _exit(126);
    execl(TAVRIN_EXE, TAVRIN_EXE, "--clean", "--config", cfg.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string lines;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && (lines += c, c != '\n')) {
  }
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  const std::string move =
      "mv " + quoted((share() / "a/project").string()) + " " + quoted((root_ / "archive").string());
  ASSERT_EQ(std::system(move.c_str()), 0);
  const auto filesThere = [&] {
    return std::distance(fs::directory_iterator(root_ / "archive/project"),
                         fs::directory_iterator());
  };
  const auto atTheMove = filesThere();
  ASSERT_GT(atTheMove, 0) << "the clean had ended before the move";
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    lines.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);

  EXPECT_LE(atTheMove - filesThere(), 1);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(readAll(err).find(shown("a/project") + "\u3000未清理：已移出基础目录"),
            std::string::npos)
      << readAll(err);
  // Every file gone has its line, and every line names a file gone.
  EXPECT_EQ(static_cast<long>(linesOf(lines).size()), kFiles - filesThere());
}

INSTANTIATE_TEST_SUITE_P(CommandLine, FolderMovedOut,
                         ::testing::Values(MoveCase{"AsStarted", false},
                                           MoveCase{"NoSignalMayWait", true}),
                         table_rows::RowName());

// A clean that empties and removes many folders while no signal may wait
// queued for the user ends as any other: every file named, the summary, 0.
TEST_F(CommandLineTest, NoSignalMayWaitAndTheCleanStillEndsWhole) {
  std::set<std::string> files;
  for (const char* top : {"05", "06", "07"})
    for (int d = 0; d < 20; ++d)
      for (int f = 0; f < 10; ++f)
        files.insert(
            file(std::string(top) + "/s" + std::to_string(d) + "/f" + std::to_string(f) + ".txt",
                 30)
                .string());
  const Result result =
      run({"--clean", "--config", config().string()}, TAVRIN_EXE, "prlimit --sigpending=0 --");
  EXPECT_EQ(result.status, 0) << result.err;
  std::set<std::string> named;
  for (const std::string& line : linesOf(result.out))
    if (line.find(log_tags::kDate) != std::string::npos) named.insert(pathOf(line));
  EXPECT_EQ(named, files);
  EXPECT_TRUE(std::none_of(files.begin(), files.end(),
                           [](const std::string& path) { return fs::exists(path); }));
  EXPECT_NE(result.err.find("清理结束：删除文件 600 个"), std::string::npos) << result.err;
}

TEST_F(CommandLineTest, WithoutArgumentsOrDisplayItSaysWhatToGive) {
  // The plugin variable is removed too, so the program finds neither a display nor a named
  // platform and has to answer on standard error.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                              quoted(TAVRIN_EXE) + " 2>" + quoted(root_ / "io/err") + " </dev/null";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 2);
  const std::string err = readAll(root_ / "io/err");
  for (const char* option : {"--clean", "--dry-run", "--help"})
    EXPECT_NE(err.find(option), std::string::npos) << err;
}

TEST_F(CommandLineTest, UsageNamesTheProgramAsItWasStarted) {
  fs::create_directories(root_ / "bin");
  // The link has another spelling than the executable, so the usage text shows which of the two
  // names it took.
  fs::create_symlink(TAVRIN_EXE, root_ / "bin/tavrin");
  const Result result = run({"--help"}, (root_ / "bin/tavrin").string());
  EXPECT_EQ(result.status, 0);
  // Found at position 0, so nothing may be printed before the usage line.
  EXPECT_EQ(result.out.rfind("用法：tavrin --clean", 0), 0u) << result.out;
}

// Started from anywhere (a scheduler starts it in / or the system folder), a
// relative base directory is the settings file's neighbour, and the summary
// names it.
TEST_F(CommandLineTest, RelativeBaseDirectoryLiesBesideTheSettingsFile) {
  writeConfig("05", "1", "7", "", "./share");
  file("05/old.txt", 30);
  for (const char* mode : {"--dry-run", "--clean"}) {
    const Result result = run({mode, "--config", config().string()}, TAVRIN_EXE, "env -C /");
    EXPECT_EQ(result.status, 0) << mode << result.err;
    EXPECT_EQ(pathOf(result.out), shown("05/old.txt")) << mode;
    EXPECT_NE(linesOf(result.err).back().find("，基础目录 " + share().string() + "/"),
              std::string::npos)
        << result.err;
  }
  EXPECT_FALSE(fs::exists(share() / "05/old.txt"));
}

// The package's config.ini is a link into /etc: the messages name the file
// to edit, also before it exists.
TEST_F(CommandLineTest, MessagesNameTheFileALinkLeadsTo) {
  fs::create_directories(root_ / "etc");
  fs::create_directories(root_ / "lib");
  fs::create_symlink("../etc/config.ini", root_ / "lib/config.ini");
  const std::string target = (root_ / "etc/config.ini").string();

  Result result = run({"--clean", "--config", (root_ / "lib/config.ini").string()});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("找不到设置文件：" + target + "\n"), std::string::npos) << result.err;

  std::ofstream(target) << "[config]\ndirs = 05\ndeltype = 1\ndelday = 7\n";
  result = run({"--clean", "--config", (root_ / "lib/config.ini").string()});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("，设置文件 " + target + "\n"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("未设置基础目录：请在 " + target + " 的 [config] 中填写 \"dir\""),
            std::string::npos)
      << result.err;
}

TEST_F(CommandLineTest, SettingsFileThatIsAPipeIsRefusedAtOnce) {
  const fs::path fifo = root_ / "fifo.ini";
  // Opening a pipe for reading waits until someone writes to it, and nobody does here. A program
  // that opened it like a file would hang the test instead of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Result result = run({"--clean", "--config", fifo.string()});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("无法读取设置文件：" + fifo.string() + "（不是普通文件）"),
            std::string::npos)
      << result.err;
}

// "..<NUL>x" is ".." as the profile reader hands it over: refused as outside
// the base directory, and nothing above the base is touched.
TEST_F(CommandLineTest, NulInASettingNeverTakesTheCleanOutsideTheBaseDirectory) {
  // The lengths are given because a plain literal would end at its first NUL: the entries are the
  // four bytes "..", NUL, "x" and the two bytes ".", NUL. With -1 days to keep no file is too
  // young, so a clean of either folder would take "own.txt" or "above.txt" with it.
  std::ofstream(config(), std::ios::binary)
      << "[config]\ndir = " << share().string() << "\ndirs = " << std::string("..\0x", 4) << ", "
      << std::string(".\0", 2) << "\ndeltype = 1\ndelday = -1\ndeltime = 18:30\n";
  std::ofstream(root_ / "above.txt") << "keep";
  file("own.txt", 30);
  const Snapshot before = snapshot(root_);

  // Both modes must refuse in the same way, with status 1, the same reason and no line on standard
  // output.
  for (const char* mode : {"--dry-run", "--clean"}) {
    const Result result = run({mode}, true);
    EXPECT_EQ(result.status, 1) << mode << result.err;
    EXPECT_NE(result.err.find("　未清理：在基础目录之外"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "") << mode;
  }
  EXPECT_TRUE(fs::exists(root_ / "above.txt"));
  EXPECT_TRUE(fs::exists(share() / "own.txt"));
}

// An ordinary user's share holding a folder of root's: the dry run promises
// neither the file in it nor the removal of the user's folder emptied inside
// it, says both as the clean's failures in the conditional, counts them so,
// and ends with the clean's status.
TEST_F(CommandLineTest, DryRunAsAnOrdinaryUserForetellsWhatTheSystemRefuses) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  writeConfig("A");
  file("A/old.txt", 30);
  file("A/P/old2.txt", 30);
  file("A/P/E/old.txt", 30);
  ASSERT_EQ(lchown(share().c_str(), 65534, 65534), 0);
  for (auto it = fs::recursive_directory_iterator(share());
       it != fs::recursive_directory_iterator(); ++it)
    ASSERT_EQ(lchown(it->path().c_str(), 65534, 65534), 0);
  for (const char* roots : {"A/P", "A/P/old2.txt"})
    ASSERT_EQ(lchown((share() / roots).c_str(), 0, 0), 0);
  const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups --";

  const Result dry = run({"--dry-run", "--config", config()}, TAVRIN_EXE, asNobody);
  const Result clean = run({"--clean", "--config", config()}, TAVRIN_EXE, asNobody);

  EXPECT_EQ(dry.status, 1) << dry.err;
  EXPECT_EQ(clean.status, 1) << clean.err;
  EXPECT_NE(dry.err.find(shown("A/P/old2.txt") + log_tags::kDate), std::string::npos) << dry.err;
  EXPECT_NE(dry.err.find("]" + log_tags::kForetoldFailed + "Permission denied　修改日期"),
            std::string::npos)
      << dry.err;
  EXPECT_NE(dry.err.find(shown("A/P/E") + log_tags::kForetoldNotRemoved + "Permission denied"),
            std::string::npos)
      << dry.err;
  EXPECT_NE(dry.err.find(
                "将删除文件 2 个，将删除失败 1 个，将删除空文件夹 0 个，将无法删除的空文件夹 1 个"),
            std::string::npos)
      << dry.err;
  EXPECT_EQ(clean.out, foretold(dry.out));
  EXPECT_EQ(problemsOf(clean.err), foretold(problemsOf(dry.err)));
  EXPECT_TRUE(fs::exists(share() / "A/P/old2.txt"));
  EXPECT_FALSE(fs::exists(share() / "A/P/E/old.txt"));
}

// An ordinary user's folders that only a change of mode would open: the dry
// run leaves every mode, time and entry as it was and says what the clean
// would change; the clean changes it, also of a top folder, and cleans.
TEST_F(CommandLineTest, DryRunChangesNoModeAndSaysWhatTheCleanChangesFirst) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  writeConfig("05, 06");
  // For the owner, 0000 allows nothing, 0300 and 0100 allow entering without listing, and 0500
  // allows listing but no removal. The first three therefore hide their files from a dry run that
  // may not change the mode.
  const std::map<std::string, mode_t> modes = {
      {"05/none", 0000}, {"05/write-search", 0300}, {"05/search", 0100}, {"06", 0500}};
  for (const auto& [folder, mode] : modes) file(folder + "/old.txt", 30);
  const auto giveAll = [&](const fs::path& root) {
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it)
      ASSERT_EQ(lchown(it->path().c_str(), 65534, 65534), 0);
    // The iterator yields what lies below root but not root itself, so that is handed over
    // separately.
    ASSERT_EQ(lchown(root.c_str(), 65534, 65534), 0);
  };
  giveAll(share());
  // The modes are set before the snapshot, since each chmod renews the change time that the
  // snapshot compares. The snapshot still works on closed folders because the test itself runs as
  // root.
  for (const auto& [folder, mode] : modes) chmod((share() / folder).c_str(), mode);
  const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups --";
  const Snapshot before = snapshot(share());

  const Result dry = run({"--dry-run", "--config", config()}, TAVRIN_EXE, asNobody);
  EXPECT_EQ(snapshot(share()), before) << "the dry run changed the tree";
  EXPECT_EQ(dry.status, 0) << dry.err;
  // Searched on standard output: a mode to be changed is an announcement and not a problem, so the
  // status stays 0.
  for (const auto& [folder, change] :
       std::map<std::string, std::string>{{"05/none", "0000 → 0700；演习不修改"},
                                          {"05/write-search", "0300 → 0700；演习不修改"},
                                          {"05/search", "0100 → 0700；演习不修改"},
                                          {"06", "0500 → 0700"}})
    EXPECT_NE(dry.out.find(shown(folder) + "　清理前将修改权限：" + change), std::string::npos)
        << folder << "\n"
        << dry.out;

  const Result clean = run({"--clean", "--config", config()}, TAVRIN_EXE, asNobody);
  EXPECT_EQ(clean.status, 0) << clean.err;
  for (const auto& [folder, mode] : modes)
    EXPECT_FALSE(fs::exists(share() / folder / "old.txt")) << folder << clean.err;
}

}  // namespace

namespace {

// --- the dry run against the clean, on random trees ------------------------------------

struct Runner {
  const char* label;
  bool asAnotherUser;
};

// The test library finds this through the type of its argument and prints the label; otherwise it
// would dump the bytes of the struct, pointer included.
void PrintTo(const Runner& r, std::ostream* os) {
  *os << r.label;
}

class RandomTrees : public CommandLineTest, public ::testing::WithParamInterface<Runner> {
 protected:
  void TearDown() override {
    unlock();
    CommandLineTest::TearDown();
  }

  // Old, young and always-purged files, folders that empty and folders that
  // keep something, some of them read-only to their owner; for another user
  // also folders of root's inside the user's (some sticky, holding files of
  // both) and files no one may delete.
  void makeTree(std::mt19937& random) {
    std::uniform_int_distribution<int> roll(0, 99);
    const auto fill = [&](auto& self, const std::string& at, int depth) -> void {
      folder(at);
      const int files = roll(random) % 5;
      for (int f = 0; f < files; ++f) {
        const int kind = roll(random);
        const std::string name = at + "/f" + std::to_string(f) + (kind < 15 ? ".exe" : ".txt");
        file(name, kind < 60 ? 30 : 1);
        if (roll(random) < 6) immutable_.push_back(name);
      }
      if (depth < 3)
        for (const char* sub : {"s", "t", "x"})
          if (roll(random) < 45) self(self, at + "/" + sub, depth + 1);
      if (depth > 0 && roll(random) < 15) readOnly_.push_back(at);
      if (const int owner = roll(random); depth > 0 && owner < 20)
        (owner < 8 ? sticky_ : rootOwned_).push_back(at);
    };
    for (const char* top : {"a", "b", "c"}) fill(fill, top, 0);
  }
  void closeUp() {
    for (const std::string& at : readOnly_) chmod((share() / at).c_str(), 0500);
  }
  // What another user cannot change: given to root after the rest is the
  // user's; in a sticky folder every other file too.
  void giveSomeToRoot() {
    for (const std::string& at : rootOwned_) ASSERT_EQ(chown((share() / at).c_str(), 0, 0), 0);
    for (const std::string& at : sticky_) {
      ASSERT_EQ(chown((share() / at).c_str(), 0, 0), 0);
      ASSERT_EQ(chmod((share() / at).c_str(), 01777), 0);
      bool roots = false;
      for (const auto& entry : fs::directory_iterator(share() / at)) {
        if (!entry.is_regular_file() || !(roots = !roots)) continue;
        ASSERT_EQ(chown(entry.path().c_str(), 0, 0), 0);
      }
    }
  }
  // Clears the flags, which would outlive the tree otherwise.
  void unlock() {
    std::error_code ignored;
    for (const std::string& at : immutable_)
      if (fs::exists(share() / at, ignored)) setImmutable(share() / at, false);
  }
  static void setImmutable(const fs::path& path, bool on) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      ioctl(fd, FS_IOC_SETFLAGS, &flags);  // not every file system keeps it
    }
    if (fd >= 0) close(fd);
  }
  void clear() {
    unlock();
    readOnly_.clear();
    rootOwned_.clear();
    sticky_.clear();
    immutable_.clear();
  }
  std::vector<std::string> readOnly_, rootOwned_, sticky_, immutable_;
};

TEST_P(RandomTrees, DryRunForetellsTheCleanLineForLineAndChangesNothing) {
  const bool another = GetParam().asAnotherUser;
  if (another && geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const std::string prefix = another ? "setpriv --reuid=65534 --regid=65534 --clear-groups --" : "";
  // Spellings that overlap, repeat, lie inside each other or are missing.
  const std::vector<std::string> pool = {"a",         "a/.",     "zz/../a", "a/s", "a/s/t",
                                         "b",         "b/x/..",  "c/t",     "c",   "missing",
                                         "missing/m", "a/s/new", "c/t/new", ","};
  for (unsigned seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::error_code ignored;
    clear();
    fs::remove_all(share(), ignored);
    std::mt19937 random(seed);
    makeTree(random);
    std::string dirs;
    const int count = 3 + static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) dirs += (i ? ", " : "") + pool[random() % pool.size()];
    writeConfig(dirs, "1", "7");
    if (another) {
      for (auto it = fs::recursive_directory_iterator(share());
           it != fs::recursive_directory_iterator(); ++it)
        ASSERT_EQ(lchown(it->path().c_str(), 65534, 65534), 0);
      ASSERT_EQ(lchown(share().c_str(), 65534, 65534), 0);
      giveSomeToRoot();
    }
    for (const std::string& at : immutable_) setImmutable(share() / at, true);
    closeUp();
    const Snapshot before = snapshot(share());

    const Result dry = run({"--dry-run", "--config", config()}, TAVRIN_EXE, prefix);
    EXPECT_EQ(snapshot(share()), before) << "the dry run changed the tree; dirs = " << dirs;
    const Result clean = run({"--clean", "--config", config()}, TAVRIN_EXE, prefix);

    EXPECT_EQ(clean.out, foretold(dry.out)) << "dirs = " << dirs;
    EXPECT_EQ(problemsOf(clean.err), foretold(problemsOf(dry.err))) << "dirs = " << dirs;
    EXPECT_EQ(clean.status, dry.status) << "dirs = " << dirs << "\n" << clean.err;
  }
}

// The label becomes the end of the test name, so it must be unique and hold no blanks or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Users, RandomTrees,
                         ::testing::Values(Runner{"AsTheUser", false},
                                           Runner{"AsAnotherUser", true}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
