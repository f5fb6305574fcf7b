// The age and extension rules, the log line, the refusals and the clean passes,
// on real temporary trees.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "platform/error.h"
#include "platform/fs/path.h"
#include "purge/log_line.h"
#include "tests/purge/purge_fixture.h"
#include "tests/support/table_rows.h"

namespace purge::testing {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

// --- the age rule ------------------------------------------------------------

struct AgeCase {
  const char* name;
  // 0 takes the age from the creation time; the rows with 1 and -1 both take it from the
  // last-write time.
  int dateType;
  double hoursOld;  // negative: in the future
  // The text as it stands in the box, so a row can also cover how it is parsed: " 0" counts as 0,
  // and "$10" and "0x10" both mean 16.
  const char* daysText;
  // The expected result. In the creation-time rows it also picks the misleading last-write time
  // the file is given.
  bool deleted;
};

class AgeRule : public PurgeTest, public ::testing::WithParamInterface<AgeCase> {};

// The age is the distance between now and the file time in either direction, cut to whole days,
// and the file goes if that is greater than the number to keep. 191 hours is 7 days, and 7 > 7
// fails, so the file stays; 24 hours is 1 day, and 1 > 0 deletes it. A file 84 hours in the future
// is 3 days away: deleted with 2 to keep, kept with 3.
TEST_P(AgeRule, DecidesByTruncatedDistanceAndStrictComparison) {
  const AgeCase& c = GetParam();
  controls.dateType = c.dateType;
  controls.daysText = c.daysText;
  const auto file = tree.file("base/05/f.txt", utcOf(clock.Now()));
  // The plain purger does the work unless the listing has to be altered, which goes through
  // seamPurger.
  Purger* purge = &purger;
  if (c.dateType == 0 && runningUnderWine()) {
    // Wine gives the last-write time as the creation time and cannot set
    // either apart: the listing is given the creation time instead, and the
    // last-write time decides the other way.
    const FileTime created = fileTimeOf(hoursBefore(clock.Now(), c.hoursOld));
    // The time is captured by value because the hook runs later, during the pass, when the folder
    // is listed.
    seams.onListed = [created](fsys::Entry& entry) { entry.creationTime = created; };
    // For Created25hKeep0 the last-write time is now, which alone would keep the file; for
    // Created23hKeep0 it is 100 days back, which alone would delete it. Reading the wrong time
    // therefore turns the result round.
    stdfs::last_write_time(file, std::chrono::file_clock::from_sys(
                                     hoursBefore(clock.Now(), c.deleted ? 0 : 100 * 24)));
    purge = &seamPurger;
  } else if (c.dateType == 0) {
    // The creation time cannot be set: move now instead, and give the file a
    // last-write time that would decide the other way.
    const auto entries = listEntries(file.parent_path());
    // One entry means entries[0] is the file just made.
    ASSERT_EQ(entries.size(), 1u);
    // The purger's own conversion is used so that the clock is set on the same local time scale
    // the pass compares with.
    const TDateTime created = purger.FileTimeToLocalDateTime(entries[0].creationTime);
    clock.set(created);
    // Moves now to hoursOld after the creation: 23 hours is 82,800,000 ms forward, and -84 hours
    // puts now before the creation, which makes the file one from the future.
    clock.advanceMilliseconds(static_cast<std::int64_t>(c.hoursOld * 3'600'000));
    // This has to follow the clock change, because the misleading age is counted from the new now.
    stdfs::last_write_time(file, std::chrono::file_clock::from_sys(
                                     hoursBefore(clock.Now(), c.deleted ? 0 : 100 * 24)));
  } else {
    stdfs::last_write_time(file,
                           std::chrono::file_clock::from_sys(hoursBefore(clock.Now(), c.hoursOld)));
  }
  configure({"05"});

  purge->CleanAllFolders();

  EXPECT_EQ(!exists("05/f.txt"), c.deleted);
  // A deleted file leaves one line, a kept one none.
  EXPECT_EQ(controls.memo.size(), c.deleted ? 1u : 0u);
  EXPECT_TRUE(exists("05")) << "the cleaned top folder stays";
}

// The rows sit on both sides of each limit. One second short of 24 hours is still 0 days and stays
// with 0 to keep. With -1 even a distance of 0 is greater, so a file written this moment goes.
// With 16 to keep, 17 days goes, while 16 days and one hour is cut to 16 and stays.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, AgeRule,
    ::testing::Values(AgeCase{"Modified23hKeep0", 1, 23, "0", false},
                      AgeCase{"Modified25hKeep0", 1, 25, "0", true},
                      AgeCase{"ModifiedJustUnderADayKeep0", 1, 24 - 1.0 / 3600, "0", false},
                      AgeCase{"ModifiedExactlyADayKeep0", 1, 24, "0", true},
                      AgeCase{"Modified23hKeepMinus1", 1, 23, "-1", true},
                      AgeCase{"ModifiedNowKeepMinus1", 1, 0, "-1", true},
                      AgeCase{"Modified8DaysKeep7", 1, 8 * 24, "7", true},
                      AgeCase{"Modified7DaysKeep7", 1, 7 * 24 + 23, "7", false},
                      AgeCase{"Future3Point5DaysKeep2", 1, -3.5 * 24, "2", true},
                      AgeCase{"Future3Point5DaysKeep3", 1, -3.5 * 24, "3", false},
                      AgeCase{"Future3Point5DaysKeep0", 1, -3.5 * 24, "0", true},
                      AgeCase{"KeepWithLeadingSpace", 1, 25, " 0", true},
                      AgeCase{"KeepInHex", 1, 17 * 24, "$10", true},
                      AgeCase{"KeepInHexNotExceeded", 1, 16 * 24 + 1, "0x10", false},
                      AgeCase{"Created23hKeep0", 0, 23, "0", false},
                      AgeCase{"Created25hKeep0", 0, 25, "0", true},
                      AgeCase{"Created23hKeepMinus1", 0, 23, "-1", true},
                      AgeCase{"CreatedInFutureKeep2", 0, -3.5 * 24, "2", true},
                      AgeCase{"NoItemSelectedUsesModified25h", -1, 25, "0", true},
                      AgeCase{"NoItemSelectedUsesModified23h", -1, 23, "0", false}),
    table_rows::RowName());

TEST_F(PurgeTest, CreationDateIsWhatTheLineShowsForDateTypeZero) {
  if (runningUnderWine())
    GTEST_SKIP() << "Wine gives the last-write time as the creation time (the age rule's "
                    "creation rows show the choice under Wine)";
  controls.dateType = 0;
  // A distance is at least 0 and so greater than -1: the file goes whatever its age, and its line
  // can be examined.
  controls.daysText = "-1";
  // The last-write time is put in 2001, far from the real creation time, so the date in the line
  // tells which of the two was used.
  const auto file = tree.file("base/05/f.txt", utcOf(EncodeDateTime({2001, 2, 3, 4, 5, 6, 7})));
  const auto entries = listEntries(file.parent_path());
  ASSERT_EQ(entries.size(), 1u);
  // Worked out before the pass, since the file and its creation time are gone afterwards.
  const std::string created =
      FormatIsoDate(purger.FileTimeToLocalDateTime(entries[0].creationTime));
  configure({"05"});

  purger.CleanAllFolders();

  ASSERT_EQ(controls.memo.size(), 1u);
  EXPECT_EQ(controls.memo[0], base() + pathOf("05/f.txt") + log_tags::kDate + created + "]");
  // Guards the test itself: if both times fell on the same date, the check above would prove
  // nothing.
  EXPECT_NE(created, "2001-02-03");
}

// --- the extension rule ------------------------------------------------------

struct ExtensionCase {
  const char* name;
  const char* fileName;
  bool alwaysPurged;
};

class ExtensionRule : public PurgeTest, public ::testing::WithParamInterface<ExtensionCase> {};

// With 99999 days to keep, the age rule cannot delete a young file, so a deletion here comes from
// the extension.
TEST_P(ExtensionRule, YoungFileGoesOnlyWithAnAlwaysPurgedExtension) {
  controls.daysText = "99999";
  young(std::string("05/") + GetParam().fileName);
  configure({"05"});

  purger.CleanAllFolders();

  EXPECT_EQ(!exists(std::string("05/") + GetParam().fileName), GetParam().alwaysPurged);
}

// ASCII case is ignored, but the whole text from the last dot must match. "a.exe." has the
// extension ".", "a.exe " ends in a space, and "db" has no dot, so all three stay. ".exe" matches
// although nothing stands before the dot. Full-width letters are not folded to ASCII.
INSTANTIATE_TEST_SUITE_P(
    Names, ExtensionRule,
    ::testing::Values(
        ExtensionCase{"exe", "a.exe", true}, ExtensionCase{"EXE", "X.EXE", true},
        ExtensionCase{"Exe", "a.Exe", true}, ExtensionCase{"db", "b.db", true},
        ExtensionCase{"DB", "b.DB", true}, ExtensionCase{"hht", "c.hht", true},
        ExtensionCase{"HhT", "c.HhT", true}, ExtensionCase{"bat", "d.bat", true},
        ExtensionCase{"bAT", "d.bAT", true}, ExtensionCase{"OnlyAnExtension", ".exe", true},
        ExtensionCase{"LastDotCounts", "a.txt.exe", true},
        ExtensionCase{"ExeThenTxt", "a.exe.txt", false}, ExtensionCase{"NoDot", "exe", false},
        ExtensionCase{"TrailingDot", "a.exe.", false}, ExtensionCase{"Longer", "a.exee", false},
        ExtensionCase{"Shorter", "a.ex", false}, ExtensionCase{"TrailingSpace", "a.exe ", false},
        ExtensionCase{"FullWidthLetters", "a.\xEF\xBD\x85\xEF\xBD\x98\xEF\xBD\x85", false},
        ExtensionCase{"DbInName", "db", false}),
    table_rows::RowName());

// The result includes the dot and keeps its case, so ignoring case is left to the caller. A dot
// before the last slash belongs to a folder: "x.exe/readme" gives an empty extension.
TEST(ExtensionOf, TakesTheLastDotOfTheName) {
  EXPECT_EQ(extensionOf("a.b.c"), ".c");
  EXPECT_EQ(extensionOf("abc"), "");
  EXPECT_EQ(extensionOf("x.exe/readme"), "");
  EXPECT_EQ(extensionOf("\xE6\x97\xA5.DB"), ".DB");
}

TEST_F(PurgeTest, DotsInFolderNamesNeverCount) {
  controls.daysText = "99999";
  young("05/x.exe/readme");
  tree.folder("base/05/a.exe");
  configure({"05"});

  purger.CleanAllFolders();

  EXPECT_THAT(left("05"), ElementsAre("x.exe/", "x.exe/readme"))
      << "the folder a.exe is walked and removed as an empty folder, never deleted as a file";
  EXPECT_THAT(controls.memo, IsEmpty());
}

// The text is converted when a file first needs the age rule. Both files here go by their
// extension, so "abc" is never converted and nothing is thrown.
TEST_F(PurgeTest, AlwaysPurgedFilesNeedNoDaysToKeep) {
  controls.daysText = "abc";
  young("05/a.exe");
  young("05/b.BAT");
  configure({"05"});

  EXPECT_NO_THROW(purger.CleanAllFolders());

  EXPECT_THAT(left("05"), IsEmpty());
}

// The window takes no input during a pass, so the box is read once at its
// start, not once per file.
TEST_F(PurgeTest, DaysToKeepTextIsReadOncePerPass) {
  // Three files in two folders all need the number, so a read per file or per folder would show in
  // daysReads.
  for (const char* name : {"05/a.txt", "05/b.txt", "05/s/c.txt"}) old(name);
  configure({"05"});

  purger.CleanAllFolders();

  EXPECT_THAT(left("05"), IsEmpty());
  EXPECT_EQ(controls.daysReads, 1);
}

// --- attributes, folders --------------------------------------------------------

TEST_F(PurgeTest, ReadOnlyAndHiddenFilesGoLikeOthers) {
  const auto readOnly = old("05/ro.txt");
  // Takes away the write permission, so the pass meets a file that is read-only for its owner.
  stdfs::permissions(readOnly, stdfs::perms::owner_read);
  old("05/.hidden");
  // A hidden file that is not old enough stays, which shows that hidden files are judged by age
  // like the rest.
  young("05/.young");
  configure({"05"});

  purger.CleanAllFolders();

  EXPECT_THAT(left("05"), ElementsAre(".young"));
  EXPECT_EQ(controls.memo.size(), 2u);
}

#ifndef _WIN32
// On Windows the folder's attributes are reset instead (purge_win32_test.cpp).
TEST_F(PurgeTest, ReadOnlySubfolderGetsOwnerWriteAndSearchAndKeepsYoungFile) {
  young("05/sub/keep.txt");
  old("05/sub/old.txt");
  const auto sub = tree / "base/05/sub";
  // The files are made first, because without write and search permission on the folder they could
  // not be created. Read permission stays, so the folder can still be listed.
  stdfs::permissions(
      sub, stdfs::perms::owner_read | stdfs::perms::group_read | stdfs::perms::others_read);
  configure({"05"});

  purger.CleanAllFolders();

  EXPECT_THAT(left("05"), ElementsAre("sub/", "sub/keep.txt"));
  const auto perms = stdfs::status(sub).permissions();
  // Read was there already; write and search are what the pass adds, as deleting an entry in a
  // folder needs both.
  EXPECT_EQ(perms & stdfs::perms::owner_all, stdfs::perms::owner_all);
  EXPECT_EQ(perms & (stdfs::perms::group_all | stdfs::perms::others_all),
            stdfs::perms::group_read | stdfs::perms::others_read)
      << "only the owner's bits are added";
}
#endif

// A parent can go only once its children have: C, then B, then A. D and E were not empty at the
// start but become so when old.txt is deleted. F and G stay because of the young file below them.
TEST_F(PurgeTest, NestedEmptyFoldersGoDeepestFirstAndTheTopStaysInPlace) {
  tree.folder("base/05/A/B/C");
  old("05/D/E/old.txt");
  young("05/F/G/keep.txt");
  configure({"05"});

  purger.CleanAllFolders();

  EXPECT_THAT(left("05"), ElementsAre("F/", "F/G/", "F/G/keep.txt"));
}

TEST_F(PurgeTest, EmptiedTopFolderIsTheSameFolderAfterTheClean) {
  old("05/a/old.txt");
  // The file id is noted before the pass, since a folder removed and created again would have the
  // same name and look the same by path.
  const auto before = listEntries(tree / "base");
  ASSERT_EQ(before.size(), 1u);
  configure({"05"});

  purger.CleanAllFolders();

  const auto after = listEntries(tree / "base");
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].fileId, before[0].fileId) << "emptied in place, not removed and made again";
  EXPECT_THAT(left("05"), IsEmpty());
}

// Called directly, PurgeFolder also removes the folder it was given, unlike CleanAllFolders, which
// leaves the top folder in place. The single memo line is for the file; removing folders is not
// logged.
TEST_F(PurgeTest, PurgeFolderAloneRemovesTheEmptiedFolderItself) {
  old("05/a/old.txt");

  purger.PurgeFolder(base() + "05");

  EXPECT_FALSE(exists("05"));
  EXPECT_EQ(controls.memo.size(), 1u);
}

// --- refusals and the clean passes ---------------------------------------------

TEST_F(PurgeTest, BaseDirectoryIsNeverPurgedWhateverItsSpelling) {
  controls.daysText = "-1";
  old("top.txt");
  old("05/a.txt");
  // base() ends with a delimiter; this is the same path without it.
  const std::string noDelimiter = base().substr(0, base().size() - 1);
  // Each spelling goes through both entry points, so a refusal made in just one of them would lose
  // files here.
  for (const std::string& path :
       {base(), noDelimiter, base() + "/", base() + ".", base() + "05/..", std::string()}) {
    purger.PurgeFolder(path);
    purger.CleanCurrentFolder(path);
  }
  // The configured names are joined to the base directory, so an empty name and "05/.." both lead
  // back to it.
  configure({"", "05/.."});
  purger.CleanAllFolders();

  EXPECT_THAT(left(), ElementsAre("05/", "05/a.txt", "top.txt"));
  // Each spelling said as given (an empty path names nothing at all).
  const auto said = [](const std::string& spelling) {
    return spelling + "　是基础目录，基础目录从不清理";
  };
  // One trailing delimiter is dropped from what is said: base() is reported as noDelimiter, and
  // base() + "/" as base(). The first four lines come from base() and noDelimiter, two calls each.
  // The empty path adds no line, and the last two lines come from the configured names. That makes
  // twelve.
  std::vector<std::string> lines;
  for (const std::string& spelling :
       {noDelimiter, noDelimiter, noDelimiter, noDelimiter, base(), base(), base() + ".",
        base() + ".", base() + "05/..", base() + "05/..", noDelimiter, base() + "05/.."})
    lines.push_back(said(spelling));
  EXPECT_EQ(controls.memo, lines);
}

TEST_F(PurgeTest, NothingOutsideTheBaseDirectoryIsPurgedOrCreated) {
  controls.daysText = "-1";
  old("05/a.txt");
  tree.file("outside/05/a.txt", hoursBefore(testNow(), 100 * 24));
  // Two paths climb out directly and two go through 05 first, so looking at the start of the name
  // is not enough. The "made" paths do not exist and would show up if a missing folder were
  // created before the check.
  configure({"../outside", "05/../../outside", "../made", "05/../../made"});

  purger.CleanAllFolders();
  // The last path is the base directory's own name with an "x" added: it begins with the same text
  // but is a sibling, so a plain prefix comparison would let it through.
  for (const std::string& path :
       {base() + "../outside", utf8Of(tree.root() / "outside"), std::string("outside"),
        std::string("rfDesktop"), base().substr(0, base().size() - 1) + "x"})
    purger.CleanCurrentFolder(path);

  EXPECT_TRUE(canaryIntact());
  EXPECT_TRUE(tree.exists("outside/05/a.txt"));
  EXPECT_FALSE(tree.exists("made"));
  // A relative path would be resolved against the working directory, so that is where a wrongly
  // created folder would appear.
  EXPECT_FALSE(stdfs::exists("rfDesktop"));
  EXPECT_TRUE(exists("05/a.txt"));
  // Four configured names and five direct calls.
  EXPECT_THAT(controls.memo, SizeIs(9)) << "one line for each";
  EXPECT_THAT(controls.memo, Each(EndsWith(log_tags::kSkipped + "在基础目录之外")));
}

TEST_F(PurgeTest, DotDotThatStaysInsideIsFollowedByItsText) {
  controls.daysText = "-1";
  old("05/a.txt");
  // The test never creates 06, so the path works only if ".." is resolved in the text and not by
  // walking through the file system.
  configure({pathOf("06/../05")});

  purger.CleanAllFolders();

  EXPECT_FALSE(exists("05/a.txt"));
  ASSERT_EQ(controls.memo.size(), 1u);
  // The line shows the path as configured, not the shortened one.
  EXPECT_THAT(controls.memo[0], StartsWith(base() + pathOf("06/../05/a.txt")));
}

TEST_F(PurgeTest, MissingFolderIsCreatedWhenItsParentExists) {
  // "missing/child" would need two levels created, so it is passed over, and the pass still goes
  // on to 05.
  configure({"new", "missing/child", "05"});
  old("05/a.txt");

  purger.CleanAllFolders();

  EXPECT_TRUE(exists("new"));
  EXPECT_FALSE(exists("missing"));
  EXPECT_FALSE(exists("05/a.txt"));
  // The one line is for 05/a.txt: neither creating a folder nor passing one over is logged.
  EXPECT_THAT(controls.memo, ::testing::SizeIs(1));
}

TEST_F(PurgeTest, CleanCurrentFolderCleansAndCreatesTheChosenFolder) {
  old("05/a.txt");
  young("06/b.txt");
  old("06/old.txt");

  // Cleans the named folder alone: the old file in 05 survives although it would qualify.
  purger.CleanCurrentFolder(base() + "06");
  purger.CleanCurrentFolder(base() + "07");

  EXPECT_THAT(left(), ElementsAre("05/", "05/a.txt", "06/", "06/b.txt", "07/"));
}

TEST_F(PurgeTest, FoldersAreCleanedInConfiguredOrderRepeatsIncluded) {
  controls.daysText = "-1";
  old("b/1.txt");
  old("a/2.txt");
  // The order is deliberately not alphabetical, so a sorted list would fail. The second visit to b
  // finds it empty and adds no line.
  configure({"b", "a", "b"});

  purger.CleanAllFolders();

  EXPECT_THAT(controls.memo, ElementsAre(StartsWith(base() + pathOf("b/1.txt")),
                                         StartsWith(base() + pathOf("a/2.txt"))));
}

TEST_F(PurgeTest, NoConfiguredFoldersDoesNothing) {
  old("05/a.txt");
  configure({});
  folders.FolderNames = {"05"};  // a count of 0 wins over the list

  purger.CleanAllFolders();

  EXPECT_TRUE(exists("05/a.txt"));
}

// --- the days-to-keep error ------------------------------------------------------

struct BadDaysCase {
  const char* name;
  const char* text;
};

class DaysToKeepError : public PurgeTest, public ::testing::WithParamInterface<BadDaysCase> {};

// Folder a needs no number: its two files go by extension and its empty subfolder is removed.
// b/old.txt is the first file to need the age rule, so the conversion fails there and the error
// ends the pass before c.
TEST_P(DaysToKeepError, StopsThePassAtTheFirstFileThatNeedsIt) {
  controls.daysText = GetParam().text;
  young("a/1.exe");
  young("a/2.bat");
  tree.folder("base/a/empty");
  old("b/old.txt");
  young("c/later.exe");
  configure({"a", "b", "c"});

  // Caught by hand because the message is checked too; FAIL covers a pass that returns normally.
  try {
    purger.CleanAllFolders();
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'" + std::string(GetParam().text) + "' is not a valid integer value");
  }

  // Both matchers are the same, so the order in which the two files are listed does not matter.
  EXPECT_THAT(controls.memo, ElementsAre(HasSubstr(pathOf("/a/")), HasSubstr(pathOf("/a/"))))
      << "what was deleted before stays deleted and logged";
  EXPECT_THAT(left("a"), IsEmpty());
  EXPECT_TRUE(exists("b/old.txt"));
  EXPECT_TRUE(exists("c/later.exe")) << "the folders after it are not visited";
}

// A trailing space is refused although a leading one is accepted in the age rows. A sign or a
// prefix needs at least one digit after it. 2147483648 is one more than a signed 32-bit integer
// can hold.
INSTANTIATE_TEST_SUITE_P(Texts, DaysToKeepError,
                         ::testing::Values(BadDaysCase{"Letters", "abc"}, BadDaysCase{"Empty", ""},
                                           BadDaysCase{"TrailingSpace", "3 "},
                                           BadDaysCase{"LoneSign", "+"},
                                           BadDaysCase{"LonePrefix", "0x"},
                                           BadDaysCase{"TooLarge", "2147483648"}),
                         table_rows::RowName());

// Lines are collected and handed to the memo together. The error must not skip that step, or the
// 20 deletions in a would leave no trace.
TEST_F(PurgeTest, LinesBeforeTheErrorReachTheMemoInBatchesBeforeItLeaves) {
  controls.daysText = "x";
  for (int i = 0; i < 20; ++i) young("a/" + std::to_string(i) + ".db");
  old("b/old.txt");
  configure({"a", "b"});

  EXPECT_THROW(purger.CleanAllFolders(), EConvertError);

  EXPECT_EQ(controls.memo.size(), 20u);
  EXPECT_EQ(controls.appendCalls, 1) << "one batch, not a call per line";
}

// --- the log line ------------------------------------------------------------------

TEST_F(PurgeTest, LogLineByteForByte) {
  controls.daysText = "7";
  // 29 February 2024, 22:20 UTC is 1 March, 06:20 at eight hours east.
  tree.file("base/05/report.doc",
            SysTime{std::chrono::sys_days{std::chrono::year{2024} / std::chrono::February / 29}} +
                std::chrono::hours{22} + std::chrono::minutes{20});
  configure({"05"});

  purger.CleanAllFolders();

  ASSERT_EQ(controls.memo.size(), 1u);
  EXPECT_EQ(controls.memo[0], base() + pathOf("05/report.doc") + log_tags::kDate + "2024-03-01]");
}

TEST_F(PurgeTest, LogLineKeepsThePathAsGivenWithOneDelimiterAdded) {
  controls.daysText = "-1";
  old("05/sub/a.txt");

  purger.CleanCurrentFolder(base() + "05");
  // Made after the first call, which would otherwise have deleted it along with the one in sub.
  old("05/b.txt");
  // This path already ends in a delimiter and must not get a second one; the call above, without
  // one, has it added.
  purger.CleanCurrentFolder(base() + pathOf("05/"));

  EXPECT_THAT(controls.memo,
              ElementsAre(StartsWith(base() + pathOf("05/sub/a.txt") + log_tags::kDate),
                          StartsWith(base() + pathOf("05/b.txt") + log_tags::kDate)));
}

TEST(LogLine, FailedLineSaysSoAndWhy) {
  const TDateTime date = EncodeDateTime({2024, 3, 1, 14, 20, 0, 0});
  // A failure line is the deletion line followed by the failure text and the system's reason. The
  // text is given as UTF-8 bytes. A hex escape runs on through every hex digit after it; the P of
  // "Permission" ends the last one, but a reason starting with A to F would need a separate
  // literal.
  EXPECT_EQ(failedLine("/d/05/", "a.txt", date, "Permission denied"),
            "/d/05/a.txt" + log_tags::kDate +
                "2024-03-01]\xE3\x80\x80\xE5\x88\xA0\xE9\x99\xA4"
                "\xE5\xA4\xB1\xE8\xB4\xA5\xEF\xBC\x9APermission denied");
  EXPECT_EQ(deletedLine("/d/05/", "a.txt", date), "/d/05/a.txt" + log_tags::kDate + "2024-03-01]");
}

TEST_F(PurgeTest, FileTheSystemRefusesToDeleteGetsAFailureLineAndTheWalkGoesOn) {
  controls.daysText = "-1";
  old("05/held.txt");
  old("05/sub/other.txt");
  // An outcome returned here stands in for the deletion; nullopt lets the real one go ahead, so
  // other.txt really goes.
  seams.onDelete = [](const std::string& name) -> std::optional<fsys::Outcome> {
    if (name == "held.txt") return fsys::Outcome{13, "Permission denied"};
    return std::nullopt;
  };
  configure({"05"});

  seamPurger.CleanAllFolders();

  // sub is emptied and removed even though a file beside it could not be deleted.
  EXPECT_THAT(left("05"), ElementsAre("held.txt"));
  ASSERT_EQ(controls.memo.size(), 2u);
  // Contains is used because the order of held.txt and sub in the listing is not fixed.
  EXPECT_THAT(controls.memo,
              ::testing::Contains(base() + pathOf("05/held.txt") + log_tags::kDate + "2024-02-09]" +
                                  "\xE3\x80\x80\xE5\x88\xA0\xE9\x99\xA4\xE5\xA4\xB1"
                                  "\xE8\xB4\xA5\xEF\xBC\x9APermission denied"));
}

TEST_F(PurgeTest, FolderSwappedForAnotherFolderIsNotWalkedAndSaysSo) {
  controls.daysText = "-1";
  old("05/victim/old.txt");
  tree.file("outside/other/old.txt", hoursBefore(testNow(), 100 * 24));
  // Runs after 05 has been listed and before victim is opened. The listed folder is moved away and
  // another takes its name, so the name still matches and only the folder's identity can reveal
  // the change.
  seams.beforeOpen = [&](const std::string& name) {
    if (name != "victim") return;
    stdfs::rename(tree / "base/05/victim", tree / "aside");
    stdfs::rename(tree / "outside/other", tree / "base/05/victim");
  };
  configure({"05"});

  seamPurger.CleanAllFolders();

  EXPECT_TRUE(exists("05/victim/old.txt")) << "not the folder that was listed";
  // The folder that was listed is not followed to its new place either.
  EXPECT_TRUE(tree.exists("aside/old.txt"));
  EXPECT_THAT(controls.memo, ElementsAre(base() + pathOf("05/victim") + log_tags::kSkipped +
                                         "列出后已被替换，不跟随"));
}

TEST_F(PurgeTest, FileDateThatCannotBeEncodedStaysAndIsReportedOnceAfterThePass) {
  controls.daysText = "7";
  old("a/odd.exe");
  old("a/odd2.txt");
  old("a/old.txt");
  old("b/old.txt");
  // rfind with position 0 is a prefix test, so both odd files get a time too large to become a
  // date, while the others keep theirs.
  seams.onListed = [](fsys::Entry& entry) {
    if (entry.name.rfind("odd", 0) == 0) entry.lastWriteTime = INT64_MAX - 1;
  };
  configure({"a", "b"});

  // Unlike a bad number of days, this error does not stop the pass: b is still cleaned, and a
  // single error is thrown at the end although two files had the problem.
  try {
    seamPurger.CleanAllFolders();
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Invalid argument to date encode");
  }

  // odd.exe stays despite its extension: a file whose date cannot be worked out is not deleted.
  EXPECT_THAT(left(), ElementsAre("a/", "a/odd.exe", "a/odd2.txt", "b/"));
  // One line each for the two old.txt files; the odd files get none.
  EXPECT_EQ(controls.memo.size(), 2u);
}

// --- FileTimeToLocalDateTime ---------------------------------------------------------

TEST_F(PurgeTest, FileTimeToLocalDateTimeAppliesTheBiasInForceNowAndKeepsMilliseconds) {
  // 2024-07-01 00:00:00.123 UTC, in file-time ticks.
  const std::int64_t unixMs = 1'719'792'000'123;
  // The whole seconds are moved to the file-time epoch and turned into ticks, then 123 ms is added
  // as 1,230,000 ticks. The further 9,999 ticks are one short of a millisecond and must be cut
  // off, so rounding up to 124 would fail.
  const FileTime ft = (unixMs / 1000 + kFileTimeUnixEpochSeconds) * kFileTimeTicksPerSecond +
                      (unixMs % 1000) * 10'000 + 9'999;
  const DateParts local = DecodeDateTime(purger.FileTimeToLocalDateTime(ft));
  EXPECT_EQ(local.year, 2024);
  EXPECT_EQ(local.month, 7);
  EXPECT_EQ(local.day, 1);
  EXPECT_EQ(local.hour, 8);
  EXPECT_EQ(local.millisecond, 123);
}

TEST_F(PurgeTest, FileTimeToLocalDateTimeRefusesYearsOutsideTheCalendar) {
  // 9999-12-31 20:00 UTC is year 10000 at eight hours east.
  const std::int64_t seconds = 253'402'286'400;
  const FileTime ft = (seconds + kFileTimeUnixEpochSeconds) * kFileTimeTicksPerSecond;
  EXPECT_THROW(purger.FileTimeToLocalDateTime(ft), EConvertError);
  // The extremes of the type must end in the same error, not in a wrapped-round date.
  EXPECT_THROW(purger.FileTimeToLocalDateTime(INT64_MAX), EConvertError);
  EXPECT_THROW(purger.FileTimeToLocalDateTime(INT64_MIN), EConvertError);
  // Four hours before 20:00 UTC is 16:00 UTC, which is midnight at eight hours east and the start
  // of year 10000. One tick less is the last moment that still has a date, and adding it back must
  // throw.
  const FileTime lastLocalTick = ft - 4 * 3600 * kFileTimeTicksPerSecond - 1;
  EXPECT_EQ(FormatIsoDate(purger.FileTimeToLocalDateTime(lastLocalTick)), "9999-12-31");
  EXPECT_THROW(purger.FileTimeToLocalDateTime(lastLocalTick + 1), EConvertError);
}

}  // namespace
}  // namespace purge::testing
