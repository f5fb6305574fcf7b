// The browser's own steps on the control models: the day folder, the folder
// list's entries, the click and what "删除当前" cleans.
#include <gtest/gtest.h>

#include "browser/folder_browser.h"
#include "platform/error.h"

namespace {

struct DayCase {
  int year, month, day;
  const char* text;
};

class DayFolder : public ::testing::TestWithParam<DayCase> {};

TEST_P(DayFolder, TwoDigitsOfTheDayOfMonth) {
  const DayCase& c = GetParam();
  // The time is the last millisecond of the day, so a day number rounded up from the date value
  // would show at once: 2024-03-09 must give "/base/09" and not "/base/10".
  EXPECT_EQ(browser::DayFolder("/base/", EncodeDateTime({c.year, c.month, c.day, 23, 59, 59, 999})),
            std::string("/base/") + c.text);
}

// The days lie on both sides of the padding: 9 needs the zero, 10 does not. Each text also ends a
// test name, so it has to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Days, DayFolder,
                         ::testing::Values(DayCase{2024, 3, 1, "01"}, DayCase{2024, 3, 5, "05"},
                                           DayCase{2024, 3, 9, "09"}, DayCase{2024, 3, 10, "10"},
                                           DayCase{2024, 2, 29, "29"}, DayCase{2024, 1, 31, "31"}),
                         [](const auto& info) { return std::string("Day") + info.param.text; });

class RootRecorder : public ShellNamespace {
 public:
  // Resolves every text to itself, so a root is accepted as given and Root() shows exactly the
  // path that was handed over.
  std::optional<std::string> resolve(const std::string& text) const override { return text; }
  std::vector<ShellItem> list(const std::string&) const override { return {}; }
  std::optional<std::string> parentOf(const std::string&) const override { return std::nullopt; }
  bool isFolder(const std::string&) const override { return true; }
  std::optional<ShellItem> rename(const ShellItem&, const std::string&) const override {
    return std::nullopt;
  }
};

class FolderChoice : public ::testing::Test {
 protected:
  // The list is given a pointer to shell_, which is declared before list_ and therefore outlives
  // it.
  FolderChoice() : tree_(nullptr), list_(nullptr) { list_.setNamespace(&shell_); }
  RootRecorder shell_;
  TTreeView tree_;
  TShellListView list_;
};

TEST_F(FolderChoice, EntriesGoLastAtTheTopLevelWhateverIsSelected) {
  browser::AddFolderEntry(tree_, "a");
  browser::AddFolderEntry(tree_, "b");
  // With "a" selected, an insertion relative to the selection would put "c" below or beside "a"
  // instead of last.
  tree_.userSelected(tree_.Items()[0]);
  browser::AddFolderEntry(tree_, "c");
  ASSERT_EQ(tree_.Items().Count(), 3);
  EXPECT_EQ(tree_.Items()[2]->Text(), "c");
  EXPECT_EQ(tree_.Items()[2]->Parent(), nullptr);
}

TEST_F(FolderChoice, ClickJoinsBaseDirAndTheEntrysTextAsItIsNow) {
  browser::AddFolderEntry(tree_, "b");
  browser::ShowSelectedFolder(tree_, list_, "/base/");
  EXPECT_EQ(list_.Root(), "rfDesktop") << "no entry selected: nothing";

  tree_.userSelected(tree_.Items()[0]);
  // The text changes after the selection, so a path remembered at selection time would still give
  // "/base/b".
  tree_.userEditedText(tree_.Items()[0], "q");
  browser::ShowSelectedFolder(tree_, list_, "/base/");
  EXPECT_EQ(list_.Root(), "/base/q");
}

TEST_F(FolderChoice, OnlyAFolderOfTheBaseDirectoryIsCleaned) {
  EXPECT_EQ(browser::FolderToClean(list_, "/base/"), std::nullopt)
      << "the desktop is no folder of ours";
  list_.SetRoot("/base/");
  EXPECT_EQ(browser::FolderToClean(list_, "/base/"), "/base/");
  list_.SetRoot("/base/b");
  EXPECT_EQ(browser::FolderToClean(list_, "/base/"), "/base/b");
  // The list still shows "/base/b" here; an empty base directory yields nothing to clean, though
  // an empty prefix would match any path.
  EXPECT_EQ(browser::FolderToClean(list_, ""), std::nullopt);
}

}  // namespace
