// The memory a walk holds grows with the depth of the tree, not with its
// square: every allocation of this test program is counted, and a clean of a
// deep tree may hold at most a small, fixed amount per level at its peak.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/fs/file_system.h"
#include "purge/purger.h"
#include "settings/folder_set.h"
#include "tests/purge/purge_fixture.h"

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void* counted(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t live = g_live += malloc_usable_size(p);
  for (std::size_t peak = g_peak.load();
       live > peak && !g_peak.compare_exchange_weak(peak, live);) {
  }
  return p;
}

void uncounted(void* p) noexcept {
  if (p == nullptr) return;
  g_live -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  return counted(size);
}
void* operator new[](std::size_t size) {
  return counted(size);
}
void operator delete(void* p) noexcept {
  uncounted(p);
}
void operator delete[](void* p) noexcept {
  uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept {
  uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  uncounted(p);
}

namespace purge::testing {
namespace {

class Controls : public PurgeControls {
 public:
  int dateTypeIndex() const override { return 1; }
  std::string daysToKeepText() const override { return "7"; }
};

// A chain of `depth` folders below base/05, one old file in each, made
// through handles (its paths are far longer than a path may be).
void makeChain(const stdfs::path& top, int depth) {
  stdfs::create_directories(top);
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  for (int i = 0; i < depth && fd >= 0; ++i) {
    mkdirat(fd, "d", 0755);
    const int child = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = child;
    const int file = openat(fd, "old.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    futimens(file, old);
    close(file);
  }
  if (fd >= 0) close(fd);
}

// The clean on one thread and on many (where the lines wait in slices for
// the pass thread), and the dry run with its picture of what the clean
// changed.
struct Pass {
  const char* name;
  bool dryRun;
  unsigned workers;
  // Deep enough that a few full paths held per slice of lines show.
  int depth;
};

class WalkMemory : public ::testing::TestWithParam<Pass> {};

TEST_P(WalkMemory, GrowsByAFixedAmountPerLevelOfADeepTree) {
  const bool dryRun = GetParam().dryRun;
  const int kDepth = GetParam().depth;
  constexpr std::size_t kPerLevel = 1024;
  TempTree tree;
  makeChain(tree / "base/05", kDepth);
  settings::FolderSet folders;
  folders.BaseDir = utf8Of(tree / "base") + "/";
  folders.FolderNames = {"05"};
  folders.FolderCount = 1;
  Controls controls;
  ManualClock clock{testNow()};
  FixedBias bias{kTestBiasSeconds};
  auto fileSystem = fsys::makeSystemFileSystem();
  Purger purger(controls, folders, clock, bias, *fileSystem);
  purger.setWorkers(GetParam().workers);
  purger.setDryRun(dryRun);
  // The lines are counted and go nowhere: only the walk's own memory is
  // measured.
  struct Count : LineSink {
    std::size_t lines = 0;
    void line(LineKind, std::string_view) override { ++lines; }
  } count;
  purger.setSink(&count);

  const std::size_t before = g_live.load();
  g_peak = before;
  purger.CleanAllFolders();
  const std::size_t peak = g_peak.load() - before;

  EXPECT_EQ(count.lines, 2u * kDepth) << "each file and each emptied folder";
  EXPECT_EQ(tree.exists("base/05/d/old.txt"), dryRun);
  EXPECT_LE(peak, static_cast<std::size_t>(kDepth) * kPerLevel)
      << "peak " << peak / 1024 << " KiB above the start";
}

INSTANTIATE_TEST_SUITE_P(Passes, WalkMemory,
                         ::testing::Values(Pass{"Clean", false, 1, 8000},
                                           Pass{"DryRun", true, 1, 8000},
                                           Pass{"CleanOnManyWorkers", false, 4, 20000}),
                         [](const ::testing::TestParamInfo<Pass>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace purge::testing
