// What an unattended clean must never get wrong, on both systems: no input
// leads it outside the base directory, its dry run changes nothing and
// foretells it line for line, and its lines say only what happened.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/fs/path.h"
#include "tests/purge/purge_fixture.h"
#include "tests/support/log_tags.h"

namespace purge::testing {
namespace {

using namespace std::string_literals;
using ::testing::Contains;
using ::testing::HasSubstr;

// Every line of a pass with its kind.
struct Recorder : LineSink {
  void line(LineKind kind, std::string_view line) override {
    lines.emplace_back(kind, std::string(line));
  }
  std::vector<std::pair<LineKind, std::string>> lines;
};

// What a tree holds: each entry with its kind, its permissions (read-only on
// Windows) and its last-write time.
std::map<std::string, std::string> snapshot(const stdfs::path& root) {
  std::map<std::string, std::string> snap;
  for (auto it = stdfs::recursive_directory_iterator(root);
       it != stdfs::recursive_directory_iterator(); ++it) {
    const auto status = it->symlink_status();
    std::error_code ignored;
    snap[utf8Of(it->path())] =
        std::to_string(static_cast<int>(status.type())) + " " +
        std::to_string(static_cast<unsigned>(status.permissions())) + " " +
        std::to_string(stdfs::last_write_time(it->path(), ignored).time_since_epoch().count());
  }
  return snap;
}

TEST_F(PurgeTest, NulInAConfiguredNameNeverReachesOutsideTheBaseDirectory) {
  old("own-old.txt");
  old("a/old.txt");
  // As the settings reader could never deliver them, but a caller might.
  configure({"..\0x"s, ".\0"s, "a"});

  purger.CleanAllFolders();

  EXPECT_TRUE(canaryIntact());
  EXPECT_TRUE(exists("own-old.txt")) << "the base directory's own files stay";
  EXPECT_FALSE(exists("a/old.txt"));
  EXPECT_THAT(controls.memo, Contains(HasSubstr(log_tags::kSkipped + std::string(kNulReason))));
}

// Folders that overlap or repeat, a folder inside an earlier one that the
// clean empties away, a missing one: the dry run says line for line what the
// clean then does, and changes nothing itself.
TEST_F(PurgeTest, DryRunChangesNothingAndForetellsTheCleanLineForLine) {
  old("a/old.txt");
  young("a/young.txt");
  aged("a/tool.EXE", 1);
  old("a/s/t/old.txt");
  old("a/deep/er/old.doc");
  tree.folder("base/a/empty/inner");
  old("b/s/t/old.txt");
  young("b/keep/young.txt");
  const stdfs::path readOnly = old("b/read-only.txt");
  stdfs::permissions(readOnly, stdfs::perms::owner_write, stdfs::perm_options::remove);
  configure({"a", pathOf("a/."), pathOf("zz/../a"), "b", pathOf("b/s/t"), "missing"});
  const auto before = snapshot(tree.root());
  // As the command line cleans: on one thread, each line in walk order (on
  // many, an emptied folder's removal line may come later).
  purger.setWorkers(1);

  Recorder dry;
  log.also = &dry;
  purger.setDryRun(true);
  purger.CleanAllFolders();
  EXPECT_EQ(snapshot(tree.root()), before) << "the dry run changed the tree";
  const std::vector<std::string> dryMemo = controls.memo;

  Recorder clean;
  controls.memo.clear();
  log.also = &clean;
  purger.setDryRun(false);
  purger.CleanAllFolders();

  // The dry run's lines are the clean's with why each file goes, and its
  // removals in the conditional; it also says which folder the clean makes
  // (without a line).
  const auto made = std::find_if(dry.lines.begin(), dry.lines.end(),
                                 [](const auto& l) { return l.first == LineKind::FolderCreated; });
  ASSERT_NE(made, dry.lines.end());
  EXPECT_EQ(made->second, folders.BaseDir + "missing\u3000不存在，将创建");
  dry.lines.erase(made);
  ASSERT_EQ(dry.lines.size(), clean.lines.size());
  for (std::size_t i = 0; i < dry.lines.size(); ++i) {
    EXPECT_EQ(dry.lines[i].first, clean.lines[i].first) << clean.lines[i].second;
    EXPECT_EQ(log_tags::asTheClean(dry.lines[i].second), clean.lines[i].second);
  }
  EXPECT_EQ(dryMemo.size(), controls.memo.size());
  // Each file once, whatever spelling named its folder again.
  const auto deletions = std::count_if(clean.lines.begin(), clean.lines.end(),
                                       [](const auto& l) { return l.first == LineKind::Deleted; });
  EXPECT_EQ(deletions, 6);
  EXPECT_TRUE(canaryIntact());
  EXPECT_TRUE(exists("a/young.txt"));
  EXPECT_FALSE(exists("a/s"));
  EXPECT_TRUE(exists("missing")) << "created by both passes' rules, by the clean alone";
  EXPECT_THAT(clean.lines,
              Contains(std::pair(LineKind::NotCreated, folders.BaseDir + pathOf("b/s/t") +
                                                           "\u3000未能创建：上级文件夹不存在")));
}

// A listing that fails part way and an entry the system cannot examine are
// each said with the system's reason, and what they hold stays, its folder
// with it.
TEST_F(PurgeTest, ListingOrEntryThatCannotBeExaminedIsSaidWithItsReason) {
  old("05/sub/a.txt");
  old("05/sub/b.txt");
  old("05/sub/c.txt");
  old("05/odd.txt");
  old("05/plain.txt");
  configure({"05"});
  const fsys::Outcome io{5, "Input/output error"};
  int inSub = 0;
  seams.listingFails = [&](const fsys::Entry& entry) -> std::optional<fsys::Outcome> {
    // The second entry of sub, whichever the system lists first.
    if (entry.name.size() == 5 && entry.name.substr(1) == ".txt" && ++inSub == 2) return io;
    return std::nullopt;
  };
  seams.onListed = [&](fsys::Entry& entry) {
    if (entry.name != "odd.txt") return;
    entry.type = fsys::EntryType::Unexamined;
    entry.failure = io;
  };
  Recorder recorder;
  log.also = &recorder;
  seamPurger.setWorkers(1);

  seamPurger.CleanAllFolders();

  EXPECT_THAT(recorder.lines,
              Contains(std::pair(LineKind::Skipped, base() + pathOf("05/sub") + log_tags::kSkipped +
                                                        "Input/output error")));
  EXPECT_THAT(recorder.lines, Contains(std::pair(LineKind::Skipped, base() + pathOf("05/odd.txt") +
                                                                        log_tags::kSkipped +
                                                                        "Input/output error")));
  // The first listed of sub goes; the unseen and the unexamined stay, and so
  // does sub.
  EXPECT_EQ(left("05/sub").size(), 2u);
  EXPECT_TRUE(exists("05/odd.txt"));
  EXPECT_FALSE(exists("05/plain.txt"));
}

// Another program (a second clean) took the file between its listing and
// its deletion: nothing was deleted here, and nothing failed.
TEST_F(PurgeTest, FileGoneBeforeItsDeletionGetsNoLineAndNoFailure) {
  old("05/gone.txt");
  old("05/stays-old.txt");
  configure({"05"});
  seams.onListed = [&](fsys::Entry& entry) {
    if (entry.name == "gone.txt") stdfs::remove(tree / "base/05/gone.txt");
  };
  Recorder recorder;
  log.also = &recorder;

  seamPurger.CleanAllFolders();

  ASSERT_EQ(recorder.lines.size(), 1u);
  EXPECT_EQ(recorder.lines[0].first, LineKind::Deleted);
  EXPECT_THAT(recorder.lines[0].second, HasSubstr("stays-old.txt"));
}

// A line the sink cannot take stops the pass: each worker ends at most the
// deletion it was at, and every file deleted is named to the sink, the lines
// after the failure included (the sink says where those went).
struct StopCase {
  const char* name;
  unsigned workers;
  std::size_t failAt;  // the line the sink refuses, from 1
};

class WorkersStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(WorkersStop, BeforeTheirNextDeletionAndNameEveryFileDeleted) {
  PurgeRig rig;
  rig.folders.BaseDir = utf8Of(rig.tree.folder("base")) + kPathDelimiter;
  std::set<std::string> files;
  for (int top = 0; top < 8; ++top)
    for (int sub = 0; sub < 6; ++sub)
      for (int f = 0; f < 20; ++f) {
        const std::string relative =
            std::to_string(top) + "/s" + std::to_string(sub) + "/f" + std::to_string(f) + ".exe";
        rig.tree.file("base/" + relative, hoursBefore(testNow(), 1));
        files.insert(relative);
      }
  for (int top = 0; top < 8; ++top) rig.folders.FolderNames.push_back(std::to_string(top));
  rig.folders.FolderCount = 8;

  SeamFileSystem seams;
  Purger purger(rig.controls, rig.folders, rig.clock, rig.bias, seams);
  // Deletions each worker thread begins once the pass is stopping.
  std::map<std::thread::id, int> afterStop;
  seams.onDelete = [&](const std::string&) -> std::optional<fsys::Outcome> {
    if (purger.stopping()) ++afterStop[std::this_thread::get_id()];
    return std::nullopt;
  };
  struct Refusing : LineSink {
    std::size_t failAt = 0;
    std::vector<std::string> lines;
    std::size_t seen = 0;
    std::size_t deletedByFailure = 0;  // files named up to the refused line
    void line(LineKind kind, std::string_view text) override {
      if (kind == LineKind::Deleted) lines.emplace_back(text);
      if (++seen == failAt) {
        deletedByFailure = lines.size();
        throw std::runtime_error("the log is full");
      }
    }
  } refusing;
  refusing.failAt = GetParam().failAt;
  purger.setWorkers(GetParam().workers);
  purger.setSink(&refusing);

  EXPECT_THROW(purger.CleanAllFolders(), std::runtime_error);
  for (const auto& [thread, deletions] : afterStop) EXPECT_LE(deletions, 1);

  std::set<std::string> gone;
  for (const std::string& relative : files)
    if (!rig.tree.exists("base/" + relative)) gone.insert(rig.folders.BaseDir + pathOf(relative));
  std::multiset<std::string> named;
  for (const std::string& line : refusing.lines)
    named.insert(line.substr(0, line.find(log_tags::kDate)));
  EXPECT_EQ(named, std::multiset<std::string>(gone.begin(), gone.end()));
  // On one thread each line comes before the next deletion: none follows.
  if (GetParam().workers == 1) {
    EXPECT_EQ(gone.size(), refusing.deletedByFailure);
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, WorkersStop,
                         ::testing::Values(StopCase{"OneWorkerFirstLine", 1, 1},
                                           StopCase{"OneWorkerLaterLine", 1, 300},
                                           StopCase{"EightWorkersFirstLine", 8, 1},
                                           StopCase{"EightWorkersLaterLine", 8, 300}),
                         table_rows::RowName());

}  // namespace
}  // namespace purge::testing

namespace purge::testing {
namespace {

// A folder the pass makes (configured, missing) inside one it walks later:
// the dry run lists it there too, and foretells its removal at its place in
// the clean: after what the system lists (where a new folder would land in a
// listing is the file system's choice).
TEST_F(PurgeTest, DryRunFindsTheFolderThePassMadeInALaterFolder) {
  for (const char* name : {"a/old.txt", "a/b.txt", "a/z.txt", "a/n.txt", "a/m0.txt", "a/q.txt"})
    old(name);
  tree.folder("base/a/sub");
  configure({pathOf("a/new"), pathOf("a/new/deeper"), pathOf("a/d0"), "a"});
  purger.setWorkers(1);
  std::vector<std::vector<std::string>> seen;
  for (const bool dryRun : {true, false}) {
    Recorder recorder;
    log.also = &recorder;
    purger.setDryRun(dryRun);
    purger.CleanAllFolders();
    std::vector<std::string> lines;
    for (const auto& [kind, line] : recorder.lines)
      if (std::string cleans = log_tags::asTheClean(line); !cleans.empty())
        lines.push_back(std::move(cleans));
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
  const std::string removed = "\u3000空文件夹，已删除";
  ASSERT_GE(seen[1].size(), 3u);
  EXPECT_THAT(std::vector(seen[1].end() - 3, seen[1].end()),
              ::testing::ElementsAre(folders.BaseDir + pathOf("a/d0") + removed,
                                     folders.BaseDir + pathOf("a/new/deeper") + removed,
                                     folders.BaseDir + pathOf("a/new") + removed));
  EXPECT_FALSE(exists("a/new"));
}

}  // namespace
}  // namespace purge::testing

namespace purge::testing {
namespace {

// Names that some of a system's layers read as "." or ".." (Win32 drops
// trailing dots and blanks) are plain names to the walk, or refused: never
// the base directory's parent, nor the base directory itself.
TEST_F(PurgeTest, DotsAndBlanksInAConfiguredNameNeverLeadOutside) {
  old("own-old.txt");
  configure({".. ", "...", ". ", "... ", pathOf("a/../../x"), "..."});

  purger.CleanAllFolders();

  EXPECT_TRUE(canaryIntact());
  EXPECT_TRUE(exists("own-old.txt")) << "the base directory's own files stay";
}

}  // namespace
}  // namespace purge::testing
