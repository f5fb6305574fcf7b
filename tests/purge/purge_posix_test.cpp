// What a hostile or odd tree must not make the purge do on POSIX. Every test
// has an old canary outside the tree (PurgeTest) that must survive.
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "platform/error.h"
#include "purge/log_line.h"
#include "tests/purge/purge_fixture.h"
#include "tests/support/table_rows.h"

namespace purge::testing {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

const std::string kFailedTag =
    "\xE3\x80\x80\xE5\x88\xA0\xE9\x99\xA4\xE5\xA4\xB1\xE8\xB4\xA5\xEF\xBC\x9A";

// Runs body in a forked child (for a lowered limit, another user, a private
// mount namespace) and returns what it returned; "SKIP: why" skips.
std::string runInChild(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    std::string result;
    try {
      result = body();
    } catch (const std::exception& e) {
      result = std::string("child threw: ") + e.what();
    }
    std::size_t at = 0;
    while (at < result.size()) {
      const ssize_t n = write(pipeFds[1], result.data() + at, result.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(pipeFds[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "child died with signal " + std::to_string(WTERMSIG(status));
  return result;
}

#define EXPECT_CHILD_OK(result)                                   \
  do {                                                            \
    const std::string r_ = (result);                              \
    if (r_.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << r_.substr(6); \
    EXPECT_EQ(r_, "") << "in the child";                          \
  } while (false)

void setLinkTime(const stdfs::path& link, SysTime when) {
  const auto ms = when.time_since_epoch().count();
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = ms / 1000;
  times[0].tv_nsec = times[1].tv_nsec = (ms % 1000) * 1'000'000;
  ASSERT_EQ(utimensat(AT_FDCWD, link.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

int openFdCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : stdfs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// --- links -------------------------------------------------------------------------

struct LinkCase {
  const char* name;
  const char* target;  // relative to the link's folder, base/05/
  const char* fileName;
  double hoursOld;  // of the link itself
  bool deleted;
};

class Links : public PurgeTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(Links, AreJudgedAndDeletedAsThemselvesNeverFollowed) {
  const LinkCase& c = GetParam();
  controls.daysText = "7";
  tree.file("outside/dir/old.txt", hoursBefore(testNow(), 100 * 24));
  tree.file("outside/young.txt", hoursBefore(testNow(), 1));
  tree.folder("base/05");
  const auto link = tree / "base/05" / c.fileName;
  stdfs::create_symlink(c.target, link);
  setLinkTime(link, hoursBefore(testNow(), c.hoursOld));
  configure({"05"});

  purger.CleanAllFolders();

  EXPECT_EQ(!exists(std::string("05/") + c.fileName), c.deleted);
  if (c.deleted) {
    EXPECT_THAT(controls.memo,
                ElementsAre(StartsWith(base() + "05/" + c.fileName + log_tags::kDate)));
  }
  EXPECT_TRUE(canaryIntact());
  EXPECT_TRUE(tree.exists("outside/dir/old.txt"));
  EXPECT_TRUE(tree.exists("outside/young.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Links,
    ::testing::Values(LinkCase{"OldToOutsideFolder", "../../outside/dir", "dir", 30 * 24, true},
                      LinkCase{"YoungToOutsideFolder", "../../outside/dir", "dir", 1, false},
                      LinkCase{"OldToOutsideFile", "../../outside/old.txt", "f", 30 * 24, true},
                      LinkCase{"YoungToOldFile", "../../outside/old.txt", "f", 1, false},
                      LinkCase{"OldToYoungFile", "../../outside/young.txt", "f", 30 * 24, true},
                      LinkCase{"NamedExeToOutsideExe", "../../outside/keep.exe", "l.exe", 1, true},
                      LinkCase{"Dangling", "../../nowhere", "gone", 30 * 24, true}),
    table_rows::RowName());

TEST_F(PurgeTest, TopFolderThatIsALinkIsPassedOver) {
  controls.daysText = "-1";
  tree.file("outside/05/old.txt", hoursBefore(testNow(), 100 * 24));
  stdfs::create_symlink("../outside/05", tree / "base/05");
  stdfs::create_symlink("../outside", tree / "base/up");
  configure({"05", "up/05", "up"});

  purger.CleanAllFolders();
  purger.CleanCurrentFolder(base() + "05");

  EXPECT_TRUE(canaryIntact());
  EXPECT_TRUE(tree.exists("outside/05/old.txt"));
  EXPECT_TRUE(stdfs::is_symlink(tree / "base/05"));
  const std::string link = log_tags::kSkipped + "符号链接，不跟随";
  EXPECT_THAT(controls.memo, ElementsAre(base() + "05" + link, base() + "up/05" + link,
                                         base() + "up" + link, base() + "05" + link));
}

TEST_F(PurgeTest, BaseDirectoryResolvesAsUsualThroughALink) {
  controls.daysText = "-1";
  old("05/a.txt");
  stdfs::create_directory_symlink("base", tree / "baselink");
  folders.BaseDir = (tree / "baselink").string() + "/";
  configure({"05"});

  purger.CleanAllFolders();

  EXPECT_THAT(left(), ElementsAre("05/"));
}

TEST_F(PurgeTest, FolderSwappedForALinkBetweenListingAndDescentIsNotWalked) {
  controls.daysText = "-1";
  old("05/victim/old.txt");
  seams.beforeOpen = [&](const std::string& name) {
    if (name != "victim") return;
    stdfs::rename(tree / "base/05/victim", tree / "aside");
    stdfs::create_directory_symlink("../../outside", tree / "base/05/victim");
  };
  configure({"05"});

  seamPurger.CleanAllFolders();

  EXPECT_TRUE(canaryIntact());
  EXPECT_TRUE(tree.exists("aside/old.txt"));
  EXPECT_TRUE(stdfs::is_symlink(tree / "base/05/victim"));
  EXPECT_THAT(controls.memo,
              ElementsAre(base() + "05/victim" + log_tags::kSkipped + "列出后已被替换，不跟随"));
}

TEST_F(PurgeTest, TopFolderSwappedForALinkBeforeItIsOpenedIsPassedOver) {
  controls.daysText = "-1";
  old("05/old.txt");
  seams.beforeOpen = [&](const std::string& name) {
    if (name != "05") return;
    stdfs::rename(tree / "base/05", tree / "aside");
    stdfs::create_directory_symlink("../outside", tree / "base/05");
  };
  configure({"05"});

  seamPurger.CleanAllFolders();

  EXPECT_TRUE(canaryIntact());
  EXPECT_TRUE(tree.exists("aside/old.txt"));
}

void writeFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (write(fd, text.data(), text.size()) < 0) {
    // the mount below then fails and says why
  }
  close(fd);
}

// A mount namespace of our own; without root, inside a user namespace that maps
// us to its root.
bool privateMountNamespace() {
  if (unshare(CLONE_NEWNS) == 0) return true;
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  writeFile("/proc/self/setgroups", "deny");
  writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
  writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
  return true;
}

// --- mounts --------------------------------------------------------------------------

TEST_F(PurgeTest, MountInsideTheTreeIsLeftAlone) {
  controls.daysText = "-1";
  old("05/old.txt");
  const auto tmpfsAt = tree.folder("base/05/sub/tmpfs");
  const auto bindAt = tree.folder("base/05/bind");
  tree.file("outside/bound/old.txt", hoursBefore(testNow(), 100 * 24));
  configure({"05"});

  EXPECT_CHILD_OK(runInChild([&]() -> std::string {
    if (!privateMountNamespace())
      return std::string("SKIP: no private mount namespace here: ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tavrin-test", tmpfsAt.c_str(), "tmpfs", 0, nullptr) != 0)
      return std::string("SKIP: mounting is not allowed here: ") + std::strerror(errno);
    // A bind mount shares the device number of the folder it is in.
    if (mount((tree / "outside/bound").c_str(), bindAt.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return std::string("SKIP: bind mounting is not allowed here: ") + std::strerror(errno);
    tree.file("base/05/sub/tmpfs/old.txt", hoursBefore(testNow(), 100 * 24));

    // The dry run first: a folder that holds only a mount point is not
    // promised for removal, and it names what the clean then deletes.
    struct Removals : LineSink {
      int count = 0;
      void line(LineKind kind, std::string_view) override {
        count += kind == LineKind::FolderRemoved;
      }
    } removals;
    log.also = &removals;
    purger.setDryRun(true);
    purger.CleanAllFolders();
    std::string problems;
    if (controls.memo.size() != 1)
      problems += std::to_string(controls.memo.size()) + " dry-run lines; ";
    if (removals.count != 0) problems += "a folder holding a mount promised for removal; ";
    controls.memo.clear();
    purger.setDryRun(false);
    log.also = nullptr;

    purger.CleanAllFolders();

    if (!exists("05/sub/tmpfs/old.txt")) problems += "tmpfs file deleted; ";
    if (!exists("05/bind/old.txt")) problems += "bound file deleted; ";
    if (exists("05/old.txt")) problems += "file beside the mounts kept; ";
    if (controls.memo.size() != 1) problems += std::to_string(controls.memo.size()) + " lines; ";
    return problems;
  }));
  EXPECT_TRUE(canaryIntact());
}

// A bind mount of the base directory or of a folder above it, configured as
// a folder (or below one) or met inside one: walking it would reach beside
// and above the base.
struct BoundCase {
  const char* name;
  const char* source;  // relative to the tree's root; "" is the root itself
  const char* at;      // below base/, where it is mounted
  const char* folder;  // configured
  const char* said;    // the folder its line names
};

class BoundAbove : public PurgeTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(BoundAbove, IsNotWalkedAndSaysSoInTheDryRunAndTheClean) {
  const BoundCase& c = GetParam();
  old("own-old.txt");  // the base directory's own files are never purged
  old("b/old.txt");
  const auto at = tree.folder("base/" + std::string(c.at));
  configure({c.folder, "b"});

  EXPECT_CHILD_OK(runInChild([&]() -> std::string {
    if (!privateMountNamespace())
      return std::string("SKIP: no private mount namespace here: ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount((tree / c.source).c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return std::string("SKIP: bind mounting is not allowed here: ") + std::strerror(errno);
    const std::string expected =
        base() + c.said + log_tags::kSkipped + std::string(kHoldsBaseReason);
    std::string problems;
    for (const bool dryRun : {true, false}) {
      controls.memo.clear();
      purger.setDryRun(dryRun);
      purger.CleanAllFolders();
      const std::vector<std::string> wanted{expected,
                                            base() + "b/old.txt" + log_tags::kDate + "2024-02-09]"};
      // The dry run's reason after the date aside.
      std::vector<std::string> memo = controls.memo;
      for (std::string& line : memo)
        if (line.find(log_tags::kDate) != std::string::npos) line.erase(line.find(']') + 1);
      if (memo != wanted) {
        problems += dryRun ? "dry run:" : "clean:";
        for (const std::string& line : controls.memo) problems += " [" + line + "]";
        problems += "; ";
      }
    }
    if (!exists("own-old.txt")) problems += "the base's own file deleted; ";
    return problems;
  }));
  EXPECT_TRUE(canaryIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Mounts, BoundAbove,
    ::testing::Values(BoundCase{"TheBaseItself", "base", "a", "a", "a"},
                      BoundCase{"TheBasesParent", "", "a", "a", "a"},
                      BoundCase{"BelowTheBasesParent", "", "a", "a/base", "a/base"},
                      BoundCase{"AboveTheConfiguredFolder", "", "a", "a/x", "a/x"},
                      // Met by the walk, not configured.
                      BoundCase{"InsideAWalkedFolder", "", "a/sub", "a", "a/sub"},
                      BoundCase{"TheBaseInsideAWalkedFolder", "base", "a/sub", "a", "a/sub"}),
    table_rows::RowName());

// --- depth and length ------------------------------------------------------------------

struct DepthCase {
  const char* name;
  int depth;
  int fileLimit;
  int handlesHeldElsewhere;
};

class DeepTree : public PurgeTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(DeepTree, DeeperThanTheOpenFileLimitIsCleanedWithoutLeakingHandles) {
  const DepthCase& c = GetParam();
  std::string relative = "05";
  for (int i = 0; i < c.depth; ++i) {
    relative += "/d";
    old(relative + "/old.txt");
  }
  young("05/d/d/keep.txt");
  configure({"05"});

  EXPECT_CHILD_OK(runInChild([&]() -> std::string {
    const rlimit limit{static_cast<rlim_t>(c.fileLimit), static_cast<rlim_t>(c.fileLimit)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return "setrlimit failed";
    std::vector<int> held;
    for (int i = 0; i < c.handlesHeldElsewhere; ++i) held.push_back(dup(0));
    const int before = openFdCount();

    purger.CleanAllFolders();

    std::string problems;
    if (openFdCount() != before) problems += "handles leaked; ";
    if (left("05") != std::vector<std::string>{"d/", "d/d/", "d/d/keep.txt"})
      problems += std::to_string(left("05").size()) + " entries left; ";
    if (controls.memo.size() != static_cast<std::size_t>(c.depth))
      problems += std::to_string(controls.memo.size()) + " lines; ";
    return problems;
  }));
  EXPECT_TRUE(canaryIntact());
}

INSTANTIATE_TEST_SUITE_P(Limits, DeepTree,
                         ::testing::Values(DepthCase{"WithinTheBudget", 40, 1024, 0},
                                           DepthCase{"BeyondTheBudget", 200, 32, 0},
                                           DepthCase{"HandlesRunOutBeforeTheBudget", 200, 40, 30}),
                         table_rows::RowName());

// Makes name in the folder at dirFd and returns its handle.
int makeAt(int dirFd, const std::string& name) {
  mkdirat(dirFd, name.c_str(), 0755);
  return openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

void oldFileAt(int dirFd, const std::string& name, SysTime when) {
  const int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const auto ms = when.time_since_epoch().count();
  const timespec times[2] = {{ms / 1000, 0}, {ms / 1000, 0}};
  futimens(fd, times);
  close(fd);
}

TEST_F(PurgeTest, PathLongerThanPathMaxIsCleaned) {
  const std::string longName(200, 'n');
  int fd = makeAt(AT_FDCWD, (tree / "base/05").string());
  std::string shown = base() + "05/";
  const int depth = PATH_MAX / 200 + 5;
  for (int i = 0; i < depth; ++i) {
    const int child = makeAt(fd, longName);
    close(fd);
    fd = child;
    shown += longName + "/";
  }
  ASSERT_GT(shown.size(), static_cast<std::size_t>(PATH_MAX));
  oldFileAt(fd, "old.txt", hoursBefore(testNow(), 30 * 24));
  oldFileAt(fd, "keep.txt", hoursBefore(testNow(), 1));
  close(fd);
  configure({"05"});

  purger.CleanAllFolders();

  ASSERT_THAT(controls.memo, ElementsAre(StartsWith(shown + "old.txt" + log_tags::kDate)));
  // keep.txt holds the whole chain; let a second clean take it down, since the
  // clean-up of the test tree goes by full paths.
  controls.daysText = "-1";
  purger.CleanAllFolders();
  EXPECT_THAT(left("05"), IsEmpty());
  EXPECT_TRUE(canaryIntact());
}

TEST_F(PurgeTest, TreeDeeperThanTheStackCouldRecurseIsCleaned) {
  constexpr int kDepth = 5000;
  int fd = makeAt(AT_FDCWD, (tree / "base/05").string());
  for (int i = 0; i < kDepth; ++i) {
    const int child = makeAt(fd, "d");
    close(fd);
    fd = child;
  }
  oldFileAt(fd, "old.txt", hoursBefore(testNow(), 30 * 24));
  close(fd);
  configure({"05"});

  EXPECT_CHILD_OK(runInChild([&]() -> std::string {
    // A walk that recursed once per level would need more stack than this.
    const rlimit limit{256 * 1024, 256 * 1024};
    if (setrlimit(RLIMIT_STACK, &limit) != 0) return "setrlimit failed";
    purger.CleanAllFolders();
    return controls.memo.size() == 1 ? "" : std::to_string(controls.memo.size()) + " lines";
  }));
  // Whatever the child left goes by handle too: the clean-up of the test tree
  // goes by full paths.
  controls.daysText = "-1";
  purger.CleanAllFolders();
  EXPECT_THAT(left("05"), IsEmpty());
}

// --- names ---------------------------------------------------------------------------------

TEST_F(PurgeTest, NamesAreShownSafelyAndDeletedByTheirRealBytes) {
  old("05/a\nb.txt");
  old("05/bad\xFF.txt");
  old("05/x\ty/c\x01.txt");
  configure({"05"});

  purger.CleanAllFolders();

  EXPECT_THAT(left("05"), IsEmpty());
  const std::string date = "2024-02-09]";
  EXPECT_THAT(controls.memo, ::testing::UnorderedElementsAre(
                                 base() + "05/a\\nb.txt" + log_tags::kDate + date,
                                 base() + "05/bad\xEF\xBF\xBD.txt" + log_tags::kDate + date,
                                 base() + "05/x\\ty/c\\x01.txt" + log_tags::kDate + date));
}

// --- permissions and users ------------------------------------------------------------------

TEST_F(PurgeTest, FolderOfAnotherUserKeepsItsMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  young("05/theirs/keep.txt");
  const auto theirs = tree / "base/05/theirs";
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(theirs.c_str(), 0555), 0);
  configure({"05"});

  purger.CleanAllFolders();

  struct stat st {};
  ASSERT_EQ(stat(theirs.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0555u);
}

TEST_F(PurgeTest, UnprivilegedUserPassesOverWhatItCannotReadOrDeleteAndSaysSo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up folders of two users";
  constexpr uid_t kNobody = 65534;
  const auto top = tree.folder("base/05");
  old("05/old.txt");
  old("05/locked/old.txt");
  old("05/rootdir/old.txt");
  old("05/mine/old.txt");
  old("05/mine-unreadable/old.txt");
  old("06/old.txt");
  ASSERT_EQ(chown(top.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod((top / "locked").c_str(), 0700), 0);
  ASSERT_EQ(chown((top / "mine").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod((top / "mine").c_str(), 0500), 0);
  ASSERT_EQ(chown((top / "mine-unreadable").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod((top / "mine-unreadable").c_str(), 0300), 0);
  // A top folder of its own that it may search and write but not list.
  ASSERT_EQ(chown((tree / "base/06").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod((tree / "base/06").c_str(), 0300), 0);
  configure({"05", "06"});

  const std::string lines = runInChild([&]() -> std::string {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
      return "SKIP: cannot become an unprivileged user";
    purger.CleanAllFolders();
    std::string out;
    for (const std::string& line : controls.memo) out += line + "\n";
    return out;
  });
  if (lines.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << lines.substr(6);
  std::vector<std::string> memo;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) memo.push_back(line);

  EXPECT_TRUE(exists("05/locked/old.txt")) << "cannot be listed: passed over";
  EXPECT_THAT(memo, Contains(base() + "05/locked" + log_tags::kSkipped + "Permission denied"));
  EXPECT_TRUE(exists("05/rootdir/old.txt"));
  EXPECT_FALSE(exists("05/mine")) << "its owner may make it writable";
  EXPECT_FALSE(exists("05/mine-unreadable")) << "and readable: cleaned as 0700 is";
  EXPECT_FALSE(exists("05/old.txt"));
  EXPECT_THAT(left("06"), IsEmpty());
  EXPECT_THAT(memo, Contains(AllOf(StartsWith(base() + "05/rootdir/old.txt" + log_tags::kDate),
                                   EndsWith(kFailedTag + "Permission denied"))));
  EXPECT_THAT(memo,
              Contains(AllOf(StartsWith(base() + "05/old.txt" + log_tags::kDate), EndsWith("]"))));
  EXPECT_THAT(memo, Contains(StartsWith(base() + "05/mine-unreadable/old.txt" + log_tags::kDate)));
  EXPECT_THAT(memo, Contains(StartsWith(base() + "06/old.txt" + log_tags::kDate)));
  EXPECT_EQ(memo.size(), 6u);
  EXPECT_TRUE(canaryIntact());
}

// A folder it may list but not search: each name is there, nothing about it
// can be had, and each says so.
TEST_F(PurgeTest, UnprivilegedUserSaysWhyEachEntryOfAListableUnsearchableFolderStays) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up folders of two users";
  constexpr uid_t kNobody = 65534;
  const auto top = tree.folder("base/05");
  old("05/listable/old.txt");
  old("05/listable/setup.exe");
  ASSERT_EQ(chown(top.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod((top / "listable").c_str(), 0744), 0);
  configure({"05"});

  const std::string lines = runInChild([&]() -> std::string {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
      return "SKIP: cannot become an unprivileged user";
    purger.CleanAllFolders();
    std::string out;
    for (const std::string& line : controls.memo) out += line + "\n";
    return out;
  });
  if (lines.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << lines.substr(6);

  EXPECT_TRUE(exists("05/listable/old.txt"));
  EXPECT_TRUE(exists("05/listable/setup.exe"));
  const std::string denied = log_tags::kSkipped + "Permission denied\n";
  EXPECT_THAT(lines, HasSubstr(base() + "05/listable/old.txt" + denied));
  EXPECT_THAT(lines, HasSubstr(base() + "05/listable/setup.exe" + denied));
  EXPECT_TRUE(canaryIntact());
}

// --- top folders that are not cleaned ----------------------------------------------------------

struct SkippedTopCase {
  const char* name;
  const char* folder;  // configured
  void (*make)(const TempTree& tree);
  const char* path;    // of its line, below the base directory
  const char* reason;  // null: no line
};

class SkippedTop : public PurgeTest, public ::testing::WithParamInterface<SkippedTopCase> {};

TEST_P(SkippedTop, GetsOneLineWithItsReasonAndNothingOutsideIsTouched) {
  const SkippedTopCase& c = GetParam();
  controls.daysText = "-1";
  tree.file("outside/05/old.txt", hoursBefore(testNow(), 100 * 24));
  c.make(tree);
  old("07/old.txt");
  configure({c.folder, "07"});

  purger.CleanAllFolders();

  std::vector<std::string> expected;
  if (c.reason != nullptr) expected.push_back(base() + c.path + log_tags::kSkipped + c.reason);
  expected.push_back(base() + "07/old.txt" + log_tags::kDate + "2024-02-09]");
  EXPECT_EQ(controls.memo, expected) << "in configured order, the next folder cleaned as usual";
  EXPECT_TRUE(canaryIntact());
  EXPECT_TRUE(tree.exists("outside/05/old.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SkippedTop,
    ::testing::Values(
        SkippedTopCase{"LinkToAFolder", "05",
                       [](const TempTree& t) {
                         stdfs::create_directory_symlink("../outside/05", t / "base/05");
                       },
                       "05", "符号链接，不跟随"},
        SkippedTopCase{
            "DanglingLink", "05",
            [](const TempTree& t) { stdfs::create_symlink("../nowhere", t / "base/05"); }, "05",
            "符号链接，不跟随"},
        SkippedTopCase{"File", "05", [](const TempTree& t) { t.file("base/05", SysTime{}); }, "05",
                       "不是文件夹"},
        SkippedTopCase{
            "BelowALink", "up/05",
            [](const TempTree& t) { stdfs::create_directory_symlink("../outside", t / "base/up"); },
            "up/05", "符号链接，不跟随"},
        SkippedTopCase{"BelowAFile", "f/05", [](const TempTree& t) { t.file("base/f", SysTime{}); },
                       "f/05", "不是文件夹"},
        SkippedTopCase{"OutsideTheBase", "../outside/05", [](const TempTree&) {}, "../outside/05",
                       "在基础目录之外"},
        SkippedTopCase{"MissingIsCreatedInSilence", "05", [](const TempTree&) {}, "05", nullptr}),
    table_rows::RowName());

// --- what a dry run foresees as an ordinary user ----------------------------------------------

constexpr uid_t kNobody = 65534;

// Gives every entry below root, root included, to the unprivileged user.
void giveToNobody(const stdfs::path& root) {
  ASSERT_EQ(lchown(root.c_str(), kNobody, kNobody), 0);
  if (!stdfs::is_directory(stdfs::symlink_status(root))) return;
  for (auto it = stdfs::recursive_directory_iterator(root);
       it != stdfs::recursive_directory_iterator(); ++it)
    ASSERT_EQ(lchown(it->path().c_str(), kNobody, kNobody), 0);
}

// Sets or clears immutable and append-only flags; false where the file
// system keeps none.
bool setFlags(const stdfs::path& path, int flags) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int now = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &now) == 0;
  now = (now & ~(FS_IMMUTABLE_FL | FS_APPEND_FL)) | flags;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &now) == 0;
  close(fd);
  return done;
}

// Each line of a pass with its kind, one a line.
struct LineRecorder : LineSink {
  void line(LineKind kind, std::string_view line) override {
    text += std::to_string(static_cast<int>(kind)) + "\t" + std::string(line) + "\n";
  }
  std::string text;
};

// What the dry run said and what the clean said after it, as the
// unprivileged user in a child; first, as root there, before (a mount), and
// between them what between says.
struct Passes {
  std::string dry, clean, between;
};
Passes dryRunThenCleanAsNobody(Purger& purger, const std::function<std::string()>& before = {},
                               const std::function<std::string()>& between = {}) {
  const std::string both = runInChild([&]() -> std::string {
    if (before)
      if (std::string problem = before(); !problem.empty()) return problem;
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0)
      return "SKIP: cannot become an unprivileged user";
    LineRecorder dry, clean;
    purger.setWorkers(1);
    purger.setSink(&dry);
    purger.setDryRun(true);
    purger.CleanAllFolders();
    const std::string said = between ? between() : std::string();
    purger.setSink(&clean);
    purger.setDryRun(false);
    purger.CleanAllFolders();
    return dry.text + '\f' + clean.text + '\f' + said;
  });
  const std::size_t split = both.find('\f');
  const std::size_t last = both.rfind('\f');
  if (split == last) return {both, "no clean", ""};
  return {both.substr(0, split), both.substr(split + 1, last - split - 1), both.substr(last + 1)};
}

// The dry run's lines as the clean writes them (its permission changes, which
// the clean does without a line, left out).
std::string asTheClean(const std::string& dry) {
  std::string clean;
  std::istringstream in(dry);
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    if (const std::string cleans = log_tags::asTheClean(line.substr(tab + 1)); !cleans.empty())
      clean += line.substr(0, tab + 1) + cleans + "\n";
  }
  return clean;
}

struct RefusalCase {
  const char* name;
  // After the tree is the unprivileged user's: what the system will refuse.
  // False when this system cannot make it.
  bool (*make)(const TempTree& tree);
  // A read-only bind mount of base/a over itself, made in the child.
  bool readOnlyMount;
  const char* stays;  // below the base directory
  const char* tail;   // of the clean's line for it
};

// Refusals the file system shows beforehand, as an unprivileged user meets
// them: the dry run's lines are the clean's, each refusal foretold in the
// conditional and none promised as done.
class Refusal : public PurgeTest, public ::testing::WithParamInterface<RefusalCase> {
 protected:
  void TearDown() override {
    // Flags outlive the test's tree otherwise.
    for (const char* at : {"base/a/locked.txt", "base/a/log", "base/a/frozen"})
      if (tree.exists(at)) setFlags(tree / at, 0);
  }
};

TEST_P(Refusal, IsForetoldAsTheCleansFailureAndNotAsADeletion) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up what a user cannot change";
  const RefusalCase& c = GetParam();
  old("a/old.txt");
  tree.folder("base/r");
  configure({"a", pathOf("r/new")});
  giveToNobody(tree / "base");
  ASSERT_EQ(chown((tree / "base/r").c_str(), 0, 0), 0);  // it cannot make r/new
  if (!c.make(tree)) GTEST_SKIP() << "this file system keeps no such flag";
  const std::string a = utf8Of(tree / "base/a");

  const Passes passes = dryRunThenCleanAsNobody(purger, [&]() -> std::string {
    if (!c.readOnlyMount) return {};
    if (!privateMountNamespace() ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(a.c_str(), a.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, a.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      return std::string("SKIP: no read-only mount here: ") + std::strerror(errno);
    return {};
  });
  if (passes.dry.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << passes.dry.substr(6);

  EXPECT_EQ(asTheClean(passes.dry), passes.clean);
  EXPECT_THAT(passes.clean, HasSubstr("\t" + base() + c.stays + c.tail + "\n"));
  EXPECT_THAT(passes.dry, HasSubstr("\t" + base() + "r/new\u3000将无法创建：Permission denied\n"));
  EXPECT_TRUE(exists(c.stays));
  EXPECT_TRUE(canaryIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Refusal,
    ::testing::Values(
        // Another's folder inside one's own: neither its file nor the own
        // folder emptied inside it can go.
        RefusalCase{"AnothersFolder",
                    [](const TempTree& t) {
                      t.file("base/a/P/old2.txt", hoursBefore(testNow(), 720));
                      t.file("base/a/P/E/old.txt", hoursBefore(testNow(), 720));
                      giveToNobody(t / "base/a/P/E");
                      return chown((t / "base/a/P").c_str(), 0, 0) == 0 &&
                             chown((t / "base/a/P/old2.txt").c_str(), 0, 0) == 0;
                    },
                    false, "a/P/E", "\u3000未删除：Permission denied"},
        // In a sticky folder only the file's owner, the folder's owner or a
        // capable process may delete: the user's own file goes, root's not.
        RefusalCase{"StickyFolder",
                    [](const TempTree& t) {
                      t.file("base/a/tmp/roots.txt", hoursBefore(testNow(), 720));
                      t.file("base/a/tmp/mine.txt", hoursBefore(testNow(), 720));
                      giveToNobody(t / "base/a/tmp/mine.txt");
                      return chown((t / "base/a/tmp").c_str(), 0, 0) == 0 &&
                             chmod((t / "base/a/tmp").c_str(), 01777) == 0;
                    },
                    false, "a/tmp/roots.txt",
                    "\u3000日期：[2024-02-09]\u3000删除失败：Operation not permitted"},
        RefusalCase{"ImmutableFile",
                    [](const TempTree& t) {
                      t.file("base/a/locked.txt", hoursBefore(testNow(), 720));
                      giveToNobody(t / "base/a/locked.txt");
                      return setFlags(t / "base/a/locked.txt", FS_IMMUTABLE_FL);
                    },
                    false, "a/locked.txt",
                    "\u3000日期：[2024-02-09]\u3000删除失败：Operation not permitted"},
        RefusalCase{"AppendOnlyFolder",
                    [](const TempTree& t) {
                      t.file("base/a/log/old.txt", hoursBefore(testNow(), 720));
                      giveToNobody(t / "base/a/log");
                      return setFlags(t / "base/a/log", FS_APPEND_FL);
                    },
                    false, "a/log/old.txt",
                    "\u3000日期：[2024-02-09]\u3000删除失败：Operation not permitted"},
        // Its owner cannot even give itself write permission on it.
        RefusalCase{"ImmutableFolder",
                    [](const TempTree& t) {
                      t.file("base/a/frozen/old.txt", hoursBefore(testNow(), 720));
                      giveToNobody(t / "base/a/frozen");
                      return chmod((t / "base/a/frozen").c_str(), 0500) == 0 &&
                             setFlags(t / "base/a/frozen", FS_IMMUTABLE_FL);
                    },
                    false, "a/frozen/old.txt",
                    "\u3000日期：[2024-02-09]\u3000删除失败：Operation not permitted"},
        RefusalCase{"ReadOnlyMount", [](const TempTree&) { return true; }, true, "a/old.txt",
                    "\u3000日期：[2024-02-09]\u3000删除失败：Read-only file system"}),
    table_rows::RowName());

// What only the clean's grant to the user's own folders would show: the dry
// run says once, for each folder, that it cannot foretell it, where the
// clean cleans; it says nothing passed over where the clean passes over
// nothing; and it leaves the folders' access times as they were.
TEST_F(PurgeTest, DryRunSaysOnceWhatOnlyTheCleansGrantWouldShow) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  old("a/r400/old.txt");
  old("a/r600/old.txt");
  old("a/ro/old.txt");
  young("a/ro/young.txt");
  old("a/z/deep/old.txt");
  young("a/z/young.txt");
  configure({"a", pathOf("a/."), pathOf("zz/../a"), pathOf("a/ro"), pathOf("a/z/deep")});
  giveToNobody(tree / "base");
  const std::map<std::string, mode_t> modes = {
      {"a/r400", 0400}, {"a/r600", 0600}, {"a/ro", 0500}, {"a/z", 0000}};
  for (const auto& [folder, mode] : modes)
    ASSERT_EQ(chmod((tree / ("base/" + folder)).c_str(), mode), 0);
  // Long enough ago that any listing would renew it.
  const timespec longAgo[2] = {{time(nullptr) - 3 * 86400, 0}, {UTIME_OMIT, 0}};
  for (const char* folder : {"base", "base/a", "base/a/ro"})
    ASSERT_EQ(utimensat(AT_FDCWD, (tree / folder).c_str(), longAgo, 0), 0);
  const auto accessTimes = [&] {
    std::string times;
    for (const char* folder : {"base", "base/a", "base/a/ro"}) {
      struct stat st {};
      stat((tree / folder).c_str(), &st);
      times += std::to_string(st.st_atim.tv_sec) + " ";
    }
    return times;
  };
  const std::string atimes = accessTimes();

  const Passes passes = dryRunThenCleanAsNobody(purger, {}, accessTimes);
  if (passes.dry.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << passes.dry.substr(6);

  const auto linesOf = [](const std::string& text, LineKind kind) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(std::to_string(static_cast<int>(kind)) + "\t", 0) == 0)
        lines.push_back(line.substr(line.find('\t') + 1));
    return lines;
  };
  const std::string unforeseen = "；演习不修改，无法预知其中的文件";
  EXPECT_THAT(linesOf(passes.dry, LineKind::AccessChange),
              ::testing::UnorderedElementsAre(
                  base() + "a/r400\u3000清理前将修改权限：0400 → 0700" + unforeseen,
                  base() + "a/r600\u3000清理前将修改权限：0600 → 0700" + unforeseen,
                  base() + "a/ro\u3000清理前将修改权限：0500 → 0700",
                  base() + "a/z\u3000清理前将修改权限：0000 → 0700" + unforeseen,
                  base() + "a/z/deep\u3000演习无法预知：上级文件夹的权限由清理修改，演习不修改"))
      << passes.dry;
  for (const LineKind kind : {LineKind::Skipped, LineKind::Failed, LineKind::NotCreated})
    EXPECT_THAT(linesOf(passes.dry, kind), IsEmpty()) << passes.dry;
  for (const LineKind kind : {LineKind::Skipped, LineKind::Failed, LineKind::NotCreated})
    EXPECT_THAT(linesOf(passes.clean, kind), IsEmpty()) << passes.clean;
  EXPECT_FALSE(exists("a/r400")) << passes.clean;
  EXPECT_FALSE(exists("a/z/deep/old.txt"));
  EXPECT_TRUE(exists("a/ro/young.txt"));
  EXPECT_EQ(passes.between, atimes) << "the dry run changed the access time of a folder";
  EXPECT_TRUE(canaryIntact());
}

// A configured folder below one of the user's that no walk opens and that may
// not be searched: it is passed over for the system's reason, in both passes
// alike; a folder whose ".." cannot be asked for has not left the tree.
TEST_F(PurgeTest, FolderBelowAnUnsearchableOneIsPassedOverForItsReasonNotAsMovedOut) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  old("z/c/old.txt");
  configure({pathOf("z/c")});
  giveToNobody(tree / "base");
  ASSERT_EQ(chmod((tree / "base/z").c_str(), 0000), 0);

  const Passes passes = dryRunThenCleanAsNobody(purger);
  if (passes.dry.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << passes.dry.substr(6);

  EXPECT_THAT(passes.clean, HasSubstr("\t" + base() + "z/c\u3000未清理：Permission denied\n"));
  // Said once: its creation would be refused for the same reason.
  EXPECT_THAT(passes.clean, ::testing::Not(HasSubstr("z/c\u3000未能创建"))) << passes.clean;
  EXPECT_THAT(passes.dry + passes.clean, ::testing::Not(HasSubstr(std::string(kMovedOutReason))))
      << passes.dry << passes.clean;
  EXPECT_EQ(asTheClean(passes.dry), passes.clean);
  EXPECT_TRUE(exists("z/c/old.txt"));
  EXPECT_TRUE(canaryIntact());
}

// --- dates the calendar cannot hold ------------------------------------------------------------

TEST(OddDates, FileDatedBeyondYear9999OnTmpfsStaysAndThePassGoesOn) {
  std::error_code error;
  if (!stdfs::is_directory("/dev/shm", error)) GTEST_SKIP() << "no tmpfs at /dev/shm";
  TempTree tree("/dev/shm");
  settings::FolderSet folders;
  folders.BaseDir = tree.root().string() + "/";
  folders.FolderNames = {"a", "b"};
  folders.FolderCount = 2;
  FakeControls controls;
  ManualClock clock(testNow());
  FixedBias bias(kTestBiasSeconds);
  auto fileSystem = fsys::makeSystemFileSystem();
  Purger purger(controls, folders, clock, bias, *fileSystem);
  TestLog log(controls);
  purger.setSink(&log);

  const auto odd = tree.file("a/odd.exe", hoursBefore(testNow(), 1));
  const timespec farAway[2] = {{253'402'300'800, 0}, {253'402'300'800, 0}};  // year 10000
  ASSERT_EQ(utimensat(AT_FDCWD, odd.c_str(), farAway, 0), 0);
  struct stat st {};
  ASSERT_EQ(stat(odd.c_str(), &st), 0);
  if (st.st_mtime != farAway[0].tv_sec) GTEST_SKIP() << "this tmpfs cannot hold year 10000";
  tree.file("a/old.txt", hoursBefore(testNow(), 30 * 24));
  tree.file("b/old.txt", hoursBefore(testNow(), 30 * 24));

  try {
    purger.CleanAllFolders();
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Invalid argument to date encode");
  }
  EXPECT_TRUE(tree.exists("a/odd.exe"));
  EXPECT_FALSE(tree.exists("a/old.txt"));
  EXPECT_FALSE(tree.exists("b/old.txt"));
  EXPECT_EQ(controls.memo.size(), 2u);
}

}  // namespace
}  // namespace purge::testing
