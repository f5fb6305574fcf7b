// How many threads a walk takes by where its folder lies: on a share, whose
// every call waits for an answer, more than the cores (the calls in flight
// bound it, not the processors), yet never more than the handles allow; on a
// local disk the cores. The share is a FUSE one of the bench's,
// mounted over a temporary folder where FUSE can be mounted.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/fs/file_system.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace stdfs = std::filesystem;

bool isFuse(const stdfs::path& path) {
  struct statfs fs {};
  return statfs(path.c_str(), &fs) == 0 && fs.f_type == 0x65735546;
}

// The temporary folder and the root are on a local disk on every machine
// these tests run on; this one's says it spins.
TEST(WalkThreadsOnALocalDisk, TakesTheCoresWhateverTheDiskSaysOfSpinning) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_cur < 32 * cores) GTEST_SKIP() << "too few handles for a thread a core";
  TempDir dir;
  const auto fileSystem = fsys::makeSystemFileSystem();
  for (const std::string& path : {dir.path().string(), std::string("/")})
    EXPECT_EQ(fileSystem->walkThreads(path), cores) << path;
}

class WalkThreadsOnAShare : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string program = TAVRIN_LATENCY_FS;
    if (program.empty()) GTEST_SKIP() << "the bench's FUSE file system is not built";
    if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse to mount with";
    stdfs::create_directories(backing_ / "sub");
    stdfs::create_directories(mount_);
    const std::string backing = backing_.string(), mount = mount_.string();
    char* argv[] = {const_cast<char*>(program.c_str()),
                    const_cast<char*>("--wait-us"),
                    const_cast<char*>("0"),
                    const_cast<char*>(backing.c_str()),
                    const_cast<char*>(mount.c_str()),
                    nullptr};
    ASSERT_EQ(posix_spawn(&daemon_, argv[0], nullptr, nullptr, argv, environ), 0);
    for (int i = 0; i < 500 && !isFuse(mount_); ++i) {
      if (waitpid(daemon_, nullptr, WNOHANG) == daemon_) {
        daemon_ = 0;
        GTEST_SKIP() << "FUSE would not mount here";
      }
      usleep(10000);
    }
    ASSERT_TRUE(isFuse(mount_));
  }
  void TearDown() override {
    if (daemon_ == 0) return;
    kill(daemon_, SIGTERM);  // it unmounts itself
    waitpid(daemon_, nullptr, 0);
  }

  TempDir dir_;
  const stdfs::path backing_ = dir_.path() / "backing";
  const stdfs::path mount_ = dir_.path() / "share";
  pid_t daemon_ = 0;
  const std::unique_ptr<fsys::FileSystem> fileSystem_ = fsys::makeSystemFileSystem();
};

TEST_F(WalkThreadsOnAShare, TakesMoreThreadsThanCoresThereAsTheHandlesAllowAndNoMoreOnTheDisk) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_GT(fileSystem_->walkThreads(mount_.string()), cores);
  EXPECT_GT(fileSystem_->walkThreads((mount_ / "sub").string()), cores);
  EXPECT_LE(fileSystem_->walkThreads(backing_.string()), cores);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 128;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const unsigned threads = fileSystem_->walkThreads(mount_.string());
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  // Each thread holds several folders open at once.
  EXPECT_GE(threads, 1u);
  EXPECT_LT(threads, 128u / 8);
}

}  // namespace
