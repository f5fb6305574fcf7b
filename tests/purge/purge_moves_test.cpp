// A folder moved while the walk holds it, on both systems: a move out of the
// base directory, of the walked folder or of any folder above it, costs at
// most the deletion each worker had already begun; a move inside the tree
// costs nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "purge/log_line.h"
#include "tests/purge/purge_fixture.h"

namespace purge::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

struct MoveCase {
  const char* name;
  const char* moved;  // below base/, moved away at the third deletion in it
  const char* to;     // relative to the tree's root
  bool leaves;        // false: the move stays in the tree and the walk goes on
  // On one worker, the folder said to have left (below base/).
  const char* named;
  unsigned workers;
};

class MovedFolder : public PurgeTest, public ::testing::WithParamInterface<MoveCase> {};

constexpr int kInside = 12;
constexpr int kMoveAt = 3;

TEST_P(MovedFolder, LosesAtMostTheDeletionEachWorkerHadBegun) {
  const MoveCase& c = GetParam();
  // Wine names a handle by the path it was opened by: a move never shows
  // there, as it does on Windows.
  if (c.leaves && runningUnderWine()) GTEST_SKIP() << "Wine does not follow a handle's moves";
  // Old files only in the deepest folder, so that every deletion in the moved
  // part is one of them; another configured folder is cleaned after it.
  for (int i = 0; i < kInside; ++i) old("a/project/x/y/in-" + std::to_string(i) + ".txt");
  for (int i = 0; i < 4; ++i) old("b/s/out-" + std::to_string(i) + ".txt");
  tree.folder("away");
  configure({pathOf("a/project"), "b"});

  int inside = 0;
  int afterMove = 0;
  bool moved = false;
  seams.onDelete = [&](const std::string& name) -> std::optional<fsys::Outcome> {
    if (name.rfind("in-", 0) != 0) return std::nullopt;
    if (moved) ++afterMove;
    if (++inside == kMoveAt) {
      stdfs::rename(tree.at("base/" + std::string(c.moved)), tree.at(c.to));
      moved = true;
      ++afterMove;  // this one goes ahead: its check came before the move
    }
    return std::nullopt;
  };
  seamPurger.setWorkers(c.workers);

  seamPurger.CleanAllFolders();

  EXPECT_TRUE(canaryIntact());
  EXPECT_TRUE(moved);
  EXPECT_TRUE(left("b/s").empty()) << "the clean goes on with the next folder";
  const std::string movedOut = log_tags::kSkipped + std::string(kMovedOutReason);
  if (!c.leaves) {
    EXPECT_EQ(inside, kInside) << "a move inside the tree stops nothing";
    EXPECT_THAT(controls.memo, Not(Contains(HasSubstr(movedOut))));
    return;
  }
  EXPECT_LE(afterMove, static_cast<int>(c.workers));
  // What was not deleted before the move is all still there, at its new place.
  const auto there = tree.left(std::string(c.to));
  const auto files = std::count_if(there.begin(), there.end(),
                                   [](const std::string& e) { return e.back() != '/'; });
  EXPECT_EQ(files, kInside - inside);
  EXPECT_THAT(controls.memo, Contains(HasSubstr(movedOut)));
  if (c.workers == 1) {
    EXPECT_THAT(controls.memo, Contains(base() + pathOf(c.named) + movedOut));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Walk, MovedFolder,
    ::testing::Values(
        MoveCase{"TheFolderBeingListed", "a/project/x/y", "away/y", true, "a/project/x/y", 1},
        MoveCase{"AFolderBetween", "a/project/x", "away/x", true, "a/project/x", 1},
        MoveCase{"TheConfiguredFolder", "a/project", "away/p", true, "a/project", 1},
        MoveCase{"AFolderAboveTheConfiguredOne", "a", "away/a", true, "a/project", 1},
        MoveCase{"RenamedInsideTheTree", "a/project/x", "base/a/project/x2", false, "", 1},
        MoveCase{"TheConfiguredFolderOnWorkers", "a/project", "away/p", true, "", 4},
        MoveCase{"AFolderAboveOnWorkers", "a", "away/a", true, "", 4}),
    table_rows::RowName());

}  // namespace
}  // namespace purge::testing
