// The file list's model without a window: the root change, navigation and
// rename, over a shell made of a few folders in memory.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/error.h"
#include "platform/ui/forms.h"
#include "platform/ui/shell_list_view.h"
#include "tests/support/table_rows.h"

namespace {

// An in-memory shell stands in for the real one, and the tests drive a list view over it, checking
// which folder is on show, which rows it holds and how often it reads. The view gets its data
// through the namespace calls, so a test changes the folder map behind the view's back and then
// looks at what the view noticed. Direct root changes report failure by exception, while failures
// of user actions arrive as error boxes that the fixture collects. The last part checks separately
// how a free name for a copy is chosen.
class FakeShell : public ShellNamespace {
 public:
  std::map<std::string, std::vector<ShellItem>> folders;
  // New names that rename() turns down, compared exactly.
  std::vector<std::string> refusedNames;
  // Paths the shell cannot show though they are folders on disk.
  std::vector<std::string> tooLong;
  // Counts every request, refused ones included; mutable because rename() is const.
  mutable int renames = 0;

  // A trailing slash marks a subfolder: "x/" under "/base/b" becomes the row "x" with path
  // "/base/b/x" and also gets its own empty entry, so that it can be opened. Names must not be
  // empty, since back() is called on them. Calling this again for the same path appends rows.
  void addFolder(const std::string& path, std::vector<std::string> names) {
    auto& items = folders[path];
    for (const auto& name : names) {
      const bool folder = name.back() == '/';
      const std::string bare = folder ? name.substr(0, name.size() - 1) : name;
      items.push_back({bare, path + "/" + bare, folder, 1, 0, folder ? "folder" : "file"});
      // try_emplace leaves a subfolder that was filled earlier as it is.
      if (folder) folders.try_emplace(path + "/" + bare);
    }
  }

  // Apart from the desktop's name, a text resolves only if it is exactly a key of the map, so
  // erasing a key makes that path unresolvable.
  std::optional<std::string> resolve(const std::string& text) const override {
    if (sameRootText(text, "rfDesktop")) return "/desk";
    if (folders.count(text)) return text;
    return std::nullopt;
  }
  std::vector<ShellItem> list(const std::string& folder) const override {
    auto it = folders.find(folder);
    return it == folders.end() ? std::vector<ShellItem>{} : it->second;
  }
  // "/base/b" gives "/base"; "/base" has its only slash at position 0 and so has no parent.
  std::optional<std::string> parentOf(const std::string& folder) const override {
    const auto slash = folder.find_last_of('/');
    if (slash == 0 || slash == std::string::npos) return std::nullopt;
    return folder.substr(0, slash);
  }
  bool isFolder(const std::string& path) const override { return folders.count(path) > 0; }
  // An empty answer means there is no reason to give.
  std::string cannotShow(const std::string& path) const override {
    for (const auto& t : tooLong)
      if (t == path) return "too long";
    return {};
  }
  // Returns the renamed item but leaves the folder map alone, so reading the folder again would
  // bring the old name back.
  std::optional<ShellItem> rename(const ShellItem& item,
                                  const std::string& newName) const override {
    ++renames;
    for (const auto& refused : refusedNames)
      if (refused == newName) return std::nullopt;
    ShellItem renamed = item;
    renamed.name = newName;
    // The slash is kept by the + 1: "/base/b/f.txt" is cut to "/base/b/" before the new name is
    // added.
    renamed.path = item.path.substr(0, item.path.find_last_of('/') + 1) + newName;
    return renamed;
  }
};

class ShellListViewModel : public ::testing::Test {
 protected:
  ShellListViewModel() : application_("/opt/Tavrin"), form_(application_), view_(&form_) {
    application_.setErrorBoxHandler([this](const ErrorBox& box) { boxes_.push_back(box.text); });
    // Indexing alone creates the empty folder. "/desk" is what "rfDesktop" resolves to, and
    // "/base" needs its own entry because addFolder() does not register parents.
    shell_.folders["/desk"];
    shell_.folders["/base"];
    shell_.addFolder("/base/b", {"x/", "y/", "f.txt"});
    shell_.addFolder("/base/b/x", {"deep.txt"});
    shell_.addFolder("/base/c", {"g.txt"});
    view_.setNamespace(&shell_);
  }

  static std::vector<std::string> names(const std::vector<ShellItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.name);
    return out;
  }

  // The order of these members matters: the form is built from the application and the view from
  // the form, and the shell, declared first, outlives the view that was given its address.
  FakeShell shell_;
  TApplication application_;
  TForm form_;
  TShellListView view_;
  std::vector<std::string> boxes_;
};

TEST_F(ShellListViewModel, StartsOnTheDesktopAndReadsIt) {
  EXPECT_EQ(view_.Root(), "rfDesktop");
  EXPECT_EQ(view_.FolderOnShow(), "/desk");
}

struct SameTextCase {
  const char* name;
  const char* current;
  const char* next;
  bool same;
};

class RootText : public ShellListViewModel, public ::testing::WithParamInterface<SameTextCase> {};

// Equal root texts change nothing: no reading, the folder on show stays where
// the user navigated to.
TEST_P(RootText, EqualTextDoesNotReadAgain) {
  const SameTextCase& c = GetParam();
  // Both spellings must exist as folders, so that only the text comparison decides whether the
  // view reads.
  shell_.folders[c.current];
  shell_.folders[c.next];
  view_.SetRoot(c.current);
  // Moves away from the root, so that a root change wrongly carried out would show as a changed
  // folder.
  view_.Navigate("/base/b/x");
  const int reads = view_.ReadCount();
  view_.SetRoot(c.next);
  if (c.same) {
    EXPECT_EQ(view_.ReadCount(), reads);
    EXPECT_EQ(view_.FolderOnShow(), "/base/b/x");
    // The first spelling stays: after "/base/abc", setting "/BASE/AbC" does not replace it.
    EXPECT_EQ(view_.Root(), c.current);
  } else {
    EXPECT_EQ(view_.ReadCount(), reads + 1);
    EXPECT_EQ(view_.FolderOnShow(), c.next);
    EXPECT_EQ(view_.Root(), c.next);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RootText,
    ::testing::Values(SameTextCase{"Identical", "/base/b", "/base/b", true},
                      SameTextCase{"AsciiCase", "/base/abc", "/BASE/AbC", true},
                      SameTextCase{"TrailingDelimiter", "/base/b", "/base/b/", false},
                      SameTextCase{"NonAsciiCase", "/base/\xC3\xA9", "/base/\xC3\x89", false},
                      SameTextCase{"Prefix", "/base/b", "/base/bb", false}),
    table_rows::RowName());

TEST_F(ShellListViewModel, UnresolvedTextRestoresThePreviousRootAndKeepsTheRows) {
  view_.SetRoot("/base/b");
  // A copy, so the later comparison is with the rows as they were before the failures.
  const auto rows = view_.Items();
  const int reads = view_.ReadCount();
  for (const std::string text : {"/base/missing", ""}) {
    try {
      view_.SetRoot(text);
      FAIL() << "no error for '" << text << "'";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Error setting path: \"" + text + "\"");
    }
    EXPECT_EQ(view_.Root(), "/base/b");
    EXPECT_EQ(view_.FolderOnShow(), "/base/b");
    EXPECT_EQ(view_.Items(), rows);
    EXPECT_EQ(view_.ReadCount(), reads);
  }
}

// Where the shell cannot show a folder, the box says why: at a root change,
// and when the user opens it.
TEST_F(ShellListViewModel, WhatTheShellCannotShowSaysWhy) {
  view_.SetRoot("/base/b");
  shell_.tooLong = {"/base/c", "/base/b/y"};
  // With the entry gone the path no longer resolves, and the reason from cannotShow() takes the
  // place of the general message.
  shell_.folders.erase("/base/c");
  try {
    view_.SetRoot("/base/c");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "文件列表无法显示 \"/base/c\"：too long");
  }
  EXPECT_EQ(view_.Root(), "/base/b");

  // Only the folder's own entry goes; its row stays in the list of "/base/b", so row 1 can still
  // be opened.
  shell_.folders.erase("/base/b/y");
  const int reads = view_.ReadCount();
  view_.userOpenFolder(1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "文件列表无法显示 \"/base/b/y\"：too long.");
  EXPECT_EQ(view_.FolderOnShow(), "/base/b");
  EXPECT_EQ(view_.ReadCount(), reads + 1) << "read again in place, as for a folder gone";
}

TEST_F(ShellListViewModel, NavigationMovesTheFolderOnShowNotTheRoot) {
  view_.SetRoot("/base/b");
  EXPECT_EQ(names(view_.Items()), (std::vector<std::string>{"x", "y", "f.txt"}));
  view_.userOpenFolder(0);
  EXPECT_EQ(view_.FolderOnShow(), "/base/b/x");
  EXPECT_EQ(names(view_.Items()), std::vector<std::string>{"deep.txt"});
  view_.userOpenFolder(0);  // a file: the peer hands it to the desktop
  EXPECT_EQ(view_.FolderOnShow(), "/base/b/x");

  // Two steps up lead from "/base/b/x" past the root to "/base": the root does not limit going up.
  view_.userGoUp();
  view_.userGoUp();
  EXPECT_EQ(view_.FolderOnShow(), "/base");
  EXPECT_EQ(view_.Root(), "/base/b");

  // Another root and back brings the chosen folder back.
  view_.SetRoot("/base/c");
  // The detour is needed, because the root is still "/base/b" and setting an equal text would do
  // nothing.
  view_.SetRoot("/base/b");
  EXPECT_EQ(view_.FolderOnShow(), "/base/b");
}

TEST_F(ShellListViewModel, RefreshAndGoneFolderReadAgainInPlace) {
  view_.SetRoot("/base/b");
  shell_.folders["/base/b"].push_back({"new.txt", "/base/b/new.txt", false, 0, 0, "file"});
  EXPECT_EQ(view_.Items().size(), 3u) << "nothing watches the folder";
  view_.userRefresh();
  EXPECT_EQ(view_.Items().size(), 4u);

  // Unlike a path listed in tooLong, this one has no reason to report, so no box appears.
  shell_.folders.erase("/base/b/y");
  view_.userOpenFolder(1);
  EXPECT_EQ(view_.FolderOnShow(), "/base/b");
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(ShellListViewModel, RenameRefusedRaisesAtTheBoundaryAndKeepsTheName) {
  view_.SetRoot("/base/b");
  shell_.refusedNames = {"y"};
  const int reads = view_.ReadCount();

  view_.userRename(2, "y");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "Rename to y failed.");
  EXPECT_EQ(view_.Items()[2].name, "f.txt");

  // An empty or unchanged name is dropped without asking the shell.
  view_.userRename(2, "");
  view_.userRename(2, "f.txt");
  // Only the refused "y" reached the shell so far.
  EXPECT_EQ(shell_.renames, 1);
  EXPECT_EQ(boxes_.size(), 1u);

  view_.userRename(2, "g.txt");
  EXPECT_EQ(view_.Items()[2].name, "g.txt");
  EXPECT_EQ(view_.Items()[2].path, "/base/b/g.txt");
  EXPECT_EQ(view_.ReadCount(), reads) << "the row is renamed in place";
  EXPECT_EQ(view_.Root(), "/base/b");
}

struct CopyName {
  const char* name;
  std::string original;
  bool folder;
  std::set<std::string> taken;
  std::string copy;
};

using table_rows::operator<<;

class CopyNames : public ::testing::TestWithParam<CopyName> {};

// The set of taken names plays the folder's contents, so no files are needed.
TEST_P(CopyNames, AsWindowsShellNamesACopyBesideItsOriginal) {
  const CopyName& c = GetParam();
  EXPECT_EQ(freeCopyName(c.original, c.folder,
                         [&](const std::string& name) { return c.taken.count(name) > 0; }),
            c.copy);
}

// The suffix goes before the last dot, except for folders and names whose only dot comes first.
// Numbering starts at 2 and takes the first gap: with (3) taken but (2) free, the result is (2).
INSTANTIATE_TEST_SUITE_P(
    Names, CopyNames,
    ::testing::Values(CopyName{"FreeNameStays", "报告.txt", false, {}, "报告.txt"},
                      CopyName{"FirstCopy", "报告.txt", false, {"报告.txt"}, "报告 - 副本.txt"},
                      CopyName{"SecondCopy",
                               "报告.txt",
                               false,
                               {"报告.txt", "报告 - 副本.txt"},
                               "报告 - 副本 (2).txt"},
                      CopyName{"FirstFreeNumber",
                               "报告.txt",
                               false,
                               {"报告.txt", "报告 - 副本.txt", "报告 - 副本 (3).txt"},
                               "报告 - 副本 (2).txt"},
                      CopyName{"LastDotOnly", "a.tar.gz", false, {"a.tar.gz"}, "a.tar - 副本.gz"},
                      CopyName{"NoExtension", "README", false, {"README"}, "README - 副本"},
                      CopyName{"LeadingDot", ".profile", false, {".profile"}, ".profile - 副本"},
                      CopyName{
                          "FolderWithADot", "子.文件夹", true, {"子.文件夹"}, "子.文件夹 - 副本"}),
    table_rows::RowName());

}  // namespace
