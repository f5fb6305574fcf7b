// A pass on several workers against the same pass on one: the same lines in
// the same order, the same entries left, the same stop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/error.h"
#include "platform/fs/path.h"
#include "purge/parallel_walk.h"
#include "tests/purge/purge_fixture.h"
#include "tests/support/table_rows.h"

namespace purge::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// A tree like the users', of a given shape, the same for the same seed:
// old, young and always-purged files, nested folders that end up empty, and
// subfolders that keep something.
struct Shape {
  const char* name;
  int tops;                                     // day folders
  int subs;                                     // subfolders of each, and of those down to depth
  int depth;                                    // of the subfolders
  int files;                                    // per folder
  std::vector<std::string> (*names)(int tops);  // configured names; null: the day folders
};

void makeTree(const TempTree& tree, const Shape& shape, TDateTime now) {
  std::mt19937 random(20240310);
  std::uniform_int_distribution<int> percent(0, 99);
  auto makeFolder = [&](auto& self, const std::string& folder, int depth) -> void {
    tree.folder(folder);
    for (int f = 0; f < shape.files; ++f) {
      const int roll = percent(random);
      const char* ext = roll < 5 ? ".exe" : roll < 8 ? ".DB" : ".txt";
      const double hours = roll < 50 ? 30 * 24 : roll < 60 ? 7 * 24 + 23 : 1;
      tree.file(folder + "/f" + std::to_string(f) + ext, hoursBefore(now, hours));
    }
    if (percent(random) < 20) tree.folder(folder + "/empty/inner");
    if (depth == shape.depth) return;
    for (int s = 0; s < shape.subs; ++s) self(self, folder + "/s" + std::to_string(s), depth + 1);
  };
  for (int t = 1; t <= shape.tops; ++t) {
    char day[12];
    std::snprintf(day, sizeof day, "%02d", t);
    makeFolder(makeFolder, std::string("base/") + day, 0);
  }
}

std::vector<std::string> dayFolders(int tops) {
  std::vector<std::string> names;
  for (int t = 1; t <= tops; ++t) {
    char day[12];
    std::snprintf(day, sizeof day, "%02d", t);
    names.emplace_back(day);
  }
  return names;
}

// One base folder, its tree and a purge over it with a number of workers.
struct PassRun : PurgeRig {
  explicit PassRun(unsigned workers) {
    folders.BaseDir = tree.folder("base").string() + kPathDelimiter;
    purger.setWorkers(workers);
  }
  // The lines with the base directory cut off, so that two runs compare
  // (also the line that names the base directory itself, without its
  // delimiter).
  std::vector<std::string> lines() const {
    const std::string base = folders.BaseDir.substr(0, folders.BaseDir.size() - 1);
    std::vector<std::string> out;
    for (const std::string& line : controls.memo)
      out.push_back(line.rfind(base, 0) == 0 ? line.substr(base.size()) : line);
    return out;
  }
};

class Workers : public ::testing::TestWithParam<Shape> {};

TEST_P(Workers, GiveTheLinesAndTheTreeOfOneWorker) {
  const Shape& shape = GetParam();
  PassRun one(1);
  PassRun eight(8);
  // Every line with its kind, the removals of emptied folders among them
  // (which the memo does not show), in order.
  struct Kinds : LineSink {
    std::vector<std::pair<LineKind, std::string>> lines;
    std::string base;
    void line(LineKind kind, std::string_view line) override {
      lines.emplace_back(kind, std::string(line.substr(base.size())));
    }
  } oneKinds, eightKinds;
  for (auto [run, kinds] : {std::pair{&one, &oneKinds}, std::pair{&eight, &eightKinds}}) {
    makeTree(run->tree, shape, testNow());
    run->folders.FolderNames = shape.names ? shape.names(shape.tops) : dayFolders(shape.tops);
    run->folders.FolderCount = static_cast<int>(run->folders.FolderNames.size());
    kinds->base = run->folders.BaseDir.substr(0, run->folders.BaseDir.size() - 1);
    run->log.also = kinds;
    run->purger.CleanAllFolders();
  }

  ASSERT_THAT(one.lines(), Not(IsEmpty()));
  EXPECT_EQ(eight.lines(), one.lines());
  EXPECT_EQ(eight.tree.left(), one.tree.left());
  EXPECT_EQ(eightKinds.lines, oneKinds.lines);
}

const Shape kShapes[] = {
    {"DayFoldersWithSubfolders", 31, 6, 1, 6, nullptr},
    {"Deep", 2, 2, 6, 3, nullptr},
    {"FilesOnly", 12, 0, 0, 40, nullptr},
    {"OneWideFolder", 1, 120, 1, 2, nullptr},
    // Folders that lie in others, and repeats: the later ones find what the
    // earlier ones left.
    {"NestedAndRepeatedNames", 3, 3, 2, 4,
     [](int) {
       return std::vector<std::string>{"01/s0", "01", "02",         "02",   "01/s1/s2",
                                       "03",    "",   "../outside", "03/s0"};
     }},
#ifndef _WIN32  // Wine makes a tree of this size slowly
    // More lines than the workers may hold ahead of the sink.
    {"MoreLinesThanTheBound", 36, 10, 1, 100, nullptr},
#endif
};

INSTANTIATE_TEST_SUITE_P(Trees, Workers, ::testing::ValuesIn(kShapes), table_rows::RowName());

// A days text that is no integer ends the pass at the first file that needs
// it: asked for many workers, the pass walks on one, so that the stop comes
// where it always did.
TEST(DaysTextThatIsNoInteger, StopsAPassAskedForEightWorkersWhereOneThreadStops) {
  const Shape shape{"", 6, 3, 2, 5, nullptr};
  PassRun one(1);
  PassRun eight(8);
  std::vector<std::string> messages;
  for (PassRun* run : {&one, &eight}) {
    makeTree(run->tree, shape, testNow());
    // Always-purged files first, so that the stop comes some way in.
    for (const char* f : {"base/01/a.exe", "base/01/s0/b.bat", "base/02/c.db"})
      run->tree.file(f, hoursBefore(testNow(), 1));
    run->folders.FolderNames = dayFolders(shape.tops);
    run->folders.FolderCount = shape.tops;
    run->controls.daysText = "7 days";
    try {
      run->purger.CleanAllFolders();
      messages.push_back("no error");
    } catch (const EConvertError& e) {
      messages.push_back(e.Message());
    }
  }

  EXPECT_THAT(messages, ElementsAre("'7 days' is not a valid integer value",
                                    "'7 days' is not a valid integer value"));
  EXPECT_EQ(eight.lines(), one.lines());
  EXPECT_EQ(eight.tree.left(), one.tree.left());
}

#ifndef _WIN32  // Wine makes a tree of this size slowly
// An output that takes no line for a while (a stalled pipe, a full journal)
// holds the workers back: the files deleted and not yet handed on stay
// bounded, however large the tree.
TEST(WorkersAheadOfTheSink, WaitOnceTheyHoldTheBoundOfLines) {
  PurgeRig rig;
  rig.folders.BaseDir = utf8Of(rig.tree.folder("base")) + kPathDelimiter;
  constexpr int kTops = 40, kSubs = 10, kFiles = 100;  // more files than the bound
  static_assert(kTops * kSubs * kFiles > static_cast<int>(kLinesAhead) + 2048);
  for (int top = 0; top < kTops; ++top) {
    rig.folders.FolderNames.push_back(std::to_string(top));
    for (int sub = 0; sub < kSubs; ++sub)
      for (int f = 0; f < kFiles; ++f)
        rig.tree.file("base/" + std::to_string(top) + "/s" + std::to_string(sub) + "/" +
                          std::to_string(f) + ".tmp",
                      hoursBefore(testNow(), 30 * 24));
  }
  rig.folders.FolderCount = kTops;
  SeamFileSystem seams;
  Purger purger(rig.controls, rig.folders, rig.clock, rig.bias, seams);
  std::atomic<std::size_t> deletions = 0;
  seams.onDelete = [&](const std::string&) -> std::optional<fsys::Outcome> {
    ++deletions;
    return std::nullopt;
  };
  // Its first line waits until the deletions stop coming (or all are done).
  struct Stalled : LineSink {
    std::atomic<std::size_t>* deletions = nullptr;
    std::size_t lines = 0;
    std::size_t mostAhead = 0;
    void line(LineKind kind, std::string_view) override {
      if (kind != LineKind::Deleted) return;
      if (lines == 0) {
        for (std::size_t last = SIZE_MAX; *deletions != last;) {
          last = *deletions;
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
      }
      mostAhead = std::max(mostAhead, *deletions - lines);
      ++lines;
    }
  } stalled;
  stalled.deletions = &deletions;
  purger.setWorkers(8);
  purger.setSink(&stalled);

  purger.CleanAllFolders();

  EXPECT_EQ(stalled.lines, static_cast<std::size_t>(kTops * kSubs * kFiles));
  // The bound, the slice the next folder hands on and the file each worker
  // is at.
  EXPECT_LE(stalled.mostAhead, kLinesAhead + 2 * 64 + 8);
}
#endif

}  // namespace
}  // namespace purge::testing
