// The folder list and the file list of the real window, offscreen, driven by
// mouse and key input as a user gives it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "browser/folder_browser.h"
#include "platform/qt/shell_list_view_qt.h"
#include "platform/text/text.h"
#include "tests/support/form_harness.h"
#include "tests/support/locale_scope.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Holds a base folder in the harness's temporary directory and runs the window on it. A test first
// makes its folders and files, then calls start(), which writes config.ini, creates the form and
// shows it; input follows through the click and key helpers. The same two lists can be seen from
// two sides: form() gives the program's controls, while tree() and list() give the Qt widgets,
// whose rows are what a user sees.
class BrowserForm : public ::testing::Test {
 protected:
  // At the default time the day folder is "05", so a test that wants no box at start-up creates
  // that folder before start().
  explicit BrowserForm(TDateTime now = EncodeDateTime({2024, 3, 5, 10, 0, 0, 0}))
      : harness_(std::nullopt, now) {
    base_ = harness_.dir() / "base";
    fs::create_directories(base_);
  }

  // Starts the program on these folder names, the window shown.
  void start(const std::string& dirs) {
    // The names go into the file as they are, so commas, blanks and quotes in them keep their
    // meaning there. The time 23:59 lies far from the default clock of 10:00.
    std::ofstream(harness_.dir() / "config.ini")
        << "[config]\ndir=" << base_.string() << "\ndirs=" << dirs
        << "\ndeltype=1\ndelday=7\ndeltime=23:59\n";
    harness_.create();
    harness_.show();
    // Events reach a window reliably once it is exposed. A failed assertion here leaves start(),
    // not the calling test.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(harness_.widget("Form1")));
  }

  // Missing parent folders are created and an existing file is overwritten. The file gets the
  // machine's real time, not the fixture's clock.
  fs::path file(const std::string& relative, const std::string& content = "x") {
    const fs::path p = base_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << content;
    return p;
  }
  fs::path folder(const std::string& relative) {
    fs::create_directories(base_ / relative);
    return base_ / relative;
  }
  std::string path(const std::string& relative) const { return (base_ / relative).string(); }

  TForm1& form() { return harness_.form(); }
  QTreeWidget* tree() { return static_cast<QTreeWidget*>(harness_.widget("TreeView1")); }
  QTreeWidget* list() { return static_cast<QTreeWidget*>(harness_.widget("ShellListView1")); }

  // Reads the shown text of one column, top level only, in display order.
  static std::vector<std::string> rows(QTreeWidget* w, int column = 0) {
    std::vector<std::string> out;
    for (int i = 0; i < w->topLevelItemCount(); ++i)
      out.push_back(w->topLevelItem(i)->text(column).toStdString());
    return out;
  }
  // A name that is not shown is recorded as a failure and gives nullptr.
  QTreeWidgetItem* row(QTreeWidget* w, const std::string& text) {
    for (int i = 0; i < w->topLevelItemCount(); ++i)
      if (w->topLevelItem(i)->text(0).toStdString() == text) return w->topLevelItem(i);
    ADD_FAILURE() << "no row " << text;
    return nullptr;
  }
  // A point on the entry's text, as a user aims at it.
  static QPoint onText(QTreeWidget* w, QTreeWidgetItem* item) {
    // The rectangle begins after the indent, so 4 pixels further right hits the icon or text
    // rather than the blank part of the row. The point is in viewport coordinates, which is why
    // the mouse events go to the viewport.
    const QRect r = w->visualItemRect(item);
    return {r.left() + 4, r.center().y()};
  }
  // The index counts the entries as shown, empty names included.
  void clickEntry(int index) {
    QTreeWidgetItem* item = tree()->topLevelItem(index);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, onText(tree(), item));
  }
  // What the window system sends: press, release, double click, release.
  static void doubleClick(QWidget* w, QPoint at) {
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    QTest::mouseDClick(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
  }
  void doubleClickRow(const std::string& name) {
    doubleClick(list()->viewport(), onText(list(), row(list(), name)));
  }
  void selectRow(const std::string& name) {
    QTreeWidgetItem* item = row(list(), name);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, onText(list(), item));
  }
  // The open editor of an in-place edit.
  QLineEdit* editor(QTreeWidget* w) {
    // Item views create the editor as a child of their viewport. A closed editor can live on until
    // the event loop deletes it, so visibility decides whether an edit is open.
    QLineEdit* edit = w->viewport()->findChild<QLineEdit*>();
    return edit != nullptr && edit->isVisible() ? edit : nullptr;
  }
  void typeIntoEditor(QTreeWidget* w, const QString& text) {
    QLineEdit* edit = editor(w);
    ASSERT_NE(edit, nullptr) << "no editor open";
    // Selects the old name so that the typed text replaces it whole; Return then commits the edit,
    // and the event loop runs whatever was queued by it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
  }
  // Opens the file list's context menu at the row and chooses the command.
  void contextCommand(const std::string& rowName, const QString& command) {
    // Must be queued before the menu opens: a popup run with its own event loop blocks the
    // sendEvent below, and this timer then fires inside that loop.
    QTimer::singleShot(0, [command] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      for (QAction* action : menu->actions())
        if (action->text().startsWith(command) && action->isEnabled()) {
          // Closed before the command runs, so the command does not work, or open a box, under a
          // menu that is still up.
          menu->close();
          action->trigger();
          return;
        }
      // With no enabled command of that name the menu just closes and nothing is done; the test's
      // own checks then show it.
      menu->close();
    });
    const QPoint at = onText(list(), row(list(), rowName));
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list()->viewport(), &event);
    QCoreApplication::processEvents();
  }

  FormHarness harness_;
  fs::path base_;
};

// --- start-up ---------------------------------------------------------------

struct DayCase {
  int month, day;
  const char* folder;
};

class DayFolderAtStartUp : public ::testing::TestWithParam<DayCase> {};

// Builds its own harness, because the clock differs per case. It stands one second past midnight,
// so the new day must already count.
TEST_P(DayFolderAtStartUp, FileListOpensOnTodaysFolder) {
  const DayCase& c = GetParam();
  FormHarness harness(std::nullopt, EncodeDateTime({2024, c.month, c.day, 0, 0, 1, 0}));
  const fs::path base = harness.dir() / "base";
  fs::create_directories(base / c.folder);
  std::ofstream(base / c.folder / "today.txt") << "x";
  std::ofstream(harness.dir() / "config.ini")
      << "[config]\ndir=" << base.string() << "\ndirs=a\ndeltype=1\ndelday=7\ndeltime=23:59\n";
  harness.create();

  EXPECT_TRUE(harness.boxes.empty());
  EXPECT_EQ(harness.form().ShellListView1.Root(), (base / c.folder).string());
  auto* list = static_cast<QTreeWidget*>(harness.widget("ShellListView1"));
  // Asserted, because the next line reads the first row.
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("today.txt"));
}

// Days below ten get a leading zero: 5 gives "05" and 10 gives "10". The folder also names the
// test, as in Day05.
INSTANTIATE_TEST_SUITE_P(Days, DayFolderAtStartUp,
                         ::testing::Values(DayCase{3, 5, "05"}, DayCase{3, 10, "10"},
                                           DayCase{1, 31, "31"}),
                         [](const auto& info) { return std::string("Day") + info.param.folder; });

TEST_F(BrowserForm, MissingDayFolderReportsAndLeavesTheDesktop) {
  start("a,b,c");
  // The day folder is the last step of start-up, so the three entries are already there when it
  // fails.
  ASSERT_EQ(harness_.boxes.size(), 1u);
  EXPECT_EQ(harness_.boxes[0].text, "Error setting path: \"" + path("05") + "\"")
      << "no full stop added";
  EXPECT_EQ(rows(tree()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(form().ShellListView1.Root(), "rfDesktop");
  // Root is the text that was set, while FolderOnShow is the real folder it stands for.
  EXPECT_EQ(form().ShellListView1.FolderOnShow(),
            qtui::desktopShellNamespace().resolve("rfDesktop"));
}

// The root text "rfDesktop" is no folder of the base directory: "删除当前"
// must not take it for a folder below wherever the program was started.
TEST_F(BrowserForm, CleanOnTheDesktopChangesNothing) {
  const fs::path cwd = harness_.dir() / "cwd";
  // A relative "rfDesktop" would mean exactly this folder, since the working directory is moved
  // next to it.
  fs::create_directories(cwd / "rfDesktop");
  std::ofstream(cwd / "rfDesktop" / "tool.exe") << "x";
  const fs::path before = fs::current_path();
  fs::current_path(cwd);
  // No "05" exists, so start-up reports it and the root stays on the desktop, which is the state
  // the clean has to cope with.
  start("a");
  form().Button1.Click();
  // The working directory belongs to the whole process, so it is put back before the checks and
  // later tests are not affected.
  fs::current_path(before);
  EXPECT_TRUE(fs::exists(cwd / "rfDesktop" / "tool.exe"));
  EXPECT_EQ(harness_.boxes.size(), 1u) << "only the start-up box";
}

// --- the folder list --------------------------------------------------------

struct EntriesCase {
  const char* name;
  const char* dirs;
  std::vector<std::string> entries;
};

// BrowserForm is already a test class, so the parameter comes in through WithParamInterface
// instead of a second test base.
class FolderListEntries : public BrowserForm, public ::testing::WithParamInterface<EntriesCase> {};

TEST_P(FolderListEntries, OneTopLevelEntryPerNameInOrder) {
  folder("05");
  start(GetParam().dirs);
  EXPECT_EQ(rows(tree()), GetParam().entries);
  for (int i = 0; i < tree()->topLevelItemCount(); ++i)
    EXPECT_EQ(tree()->topLevelItem(i)->childCount(), 0);
  // Asserted, because the loop below indexes by this count.
  ASSERT_EQ(form().TreeView1.Items().Count(), static_cast<int>(GetParam().entries.size()));
  for (int i = 0; i < form().TreeView1.Items().Count(); ++i)
    EXPECT_EQ(form().TreeView1.Items()[i]->Parent(), nullptr);
}

// An empty value gives no entry at all, while the gap in "a,,c" gives one entry with an empty
// name. Repeated names stay, in the order of the file.
INSTANTIATE_TEST_SUITE_P(Names, FolderListEntries,
                         ::testing::Values(EntriesCase{"Plain", "a,b,c", {"a", "b", "c"}},
                                           EntriesCase{"EmptyName", "a,,c", {"a", "", "c"}},
                                           EntriesCase{"Repeated", "b,a,b", {"b", "a", "b"}},
                                           EntriesCase{"None", "", {}}),
                         table_rows::RowName());

TEST_F(BrowserForm, ClickShowsTheFolderSubfoldersFirstWithoutHiddenItems) {
  folder("05");
  file("b/zeta.txt", "12345");
  file("b/Alpha.txt");
  folder("b/sub2");
  folder("b/sub10");
  file("b/.hidden.exe");
  folder("b/.hiddendir");
  start("a,b");
  clickEntry(1);

  EXPECT_TRUE(harness_.boxes.empty());
  EXPECT_EQ(form().ShellListView1.Root(), path("b")) << "no final delimiter";
  // Folders come before files, and digits compare as numbers: 2 comes before 10, where a plain
  // text order would put sub10 first. The two names with a leading dot are left out.
  EXPECT_EQ(rows(list()), (std::vector<std::string>{"sub2", "sub10", "Alpha.txt", "zeta.txt"}));
  QTreeWidgetItem* zeta = row(list(), "zeta.txt");
  EXPECT_FALSE(zeta->text(1).isEmpty()) << "size";
  EXPECT_TRUE(row(list(), "sub2")->text(1).isEmpty()) << "a folder has no size";
  EXPECT_FALSE(zeta->text(2).isEmpty()) << "type";
  // The time is formatted with the system locale's short form, as expected of the list.
  EXPECT_EQ(zeta->text(3), QLocale::system().toString(
                               QFileInfo(QString::fromStdString(path("b/zeta.txt"))).lastModified(),
                               QLocale::ShortFormat));
  EXPECT_FALSE(zeta->icon(0).isNull());
}

TEST_F(BrowserForm, SecondClickAndCaseOnlyDifferenceDoNotReadAgain) {
  folder("05");
  folder("b/sub");
  file("b/sub/deep.txt");
  start("b,B");
  clickEntry(0);
  doubleClickRow("sub");
  ASSERT_EQ(form().ShellListView1.FolderOnShow(), path("b/sub"));
  // Taken after entering sub. From here a read, or a return to b, would show in the count or in
  // FolderOnShow.
  const int reads = form().ShellListView1.ReadCount();

  clickEntry(0);
  // The new root is compared with the present one without regard to case, before the disk is
  // asked. So "B" gives no error box, and Root keeps the spelling "b".
  clickEntry(1);  // "B": no such folder, but the same root text
  EXPECT_TRUE(harness_.boxes.empty());
  EXPECT_EQ(form().ShellListView1.ReadCount(), reads);
  EXPECT_EQ(form().ShellListView1.FolderOnShow(), path("b/sub"));
  EXPECT_EQ(form().ShellListView1.Root(), path("b"));
  EXPECT_EQ(rows(list()), std::vector<std::string>{"deep.txt"});
}

TEST_F(BrowserForm, MissingFolderKeepsThePreviousRootAndRows) {
  folder("05");
  file("b/x.exe");
  start("b,missing");
  clickEntry(0);
  const int reads = form().ShellListView1.ReadCount();
  clickEntry(1);
  // The failed click left the root at b, so this one is again a change of root and fails again,
  // which makes two boxes.
  clickEntry(1);  // a later click tries again

  ASSERT_EQ(harness_.boxes.size(), 2u);
  EXPECT_EQ(harness_.boxes[0].text, "Error setting path: \"" + path("missing") + "\"");
  EXPECT_EQ(form().ShellListView1.Root(), path("b"));
  EXPECT_EQ(form().ShellListView1.ReadCount(), reads);
  EXPECT_EQ(rows(list()), std::vector<std::string>{"x.exe"});

  // The clean takes the root, which is still b, although the selected entry is "missing".
  form().Button1.Click();
  EXPECT_FALSE(fs::exists(base_ / "b" / "x.exe")) << "the folder chosen before is cleaned";
}

TEST_F(BrowserForm, KeyboardMovesDoNotFollowAndCleanTakesTheChosenFolder) {
  folder("05");
  file("b/x.exe");
  file("c/y.exe");
  start("b,c");
  clickEntry(0);
  // The arrow key moves the selection to c without a click event, so the root stays at b. A clean
  // that went by the selection would empty the wrong folder.
  QTest::keyClick(tree(), Qt::Key_Down);
  ASSERT_NE(form().TreeView1.Selected(), nullptr);
  EXPECT_EQ(form().TreeView1.Selected()->Text(), "c");
  EXPECT_EQ(form().ShellListView1.Root(), path("b"));
  EXPECT_EQ(rows(list()), std::vector<std::string>{"x.exe"});

  form().Button1.Click();
  EXPECT_FALSE(fs::exists(base_ / "b" / "x.exe"));
  EXPECT_TRUE(fs::exists(base_ / "c" / "y.exe"));
}

TEST_F(BrowserForm, CleanAfterNavigatingIntoASubfolderCleansTheWholeChosenFolder) {
  folder("05");
  file("b/top.exe");
  file("b/x/deep.exe");
  // As old as the clock says it is now: young enough to stay.
  const fs::path keep = file("b/x/keep.txt");
  // The program's clock stands at 10:00 on 5 March 2024, so the file is dated to nine o'clock
  // (UTC) that day; its real creation time would not fit that clock.
  const std::chrono::sys_seconds nineOClock{std::chrono::sys_days{std::chrono::March / 5 / 2024} +
                                            std::chrono::hours(9)};
  // File times use a clock of their own, so the system time has to be converted first.
  fs::last_write_time(keep, std::chrono::file_clock::from_sys(nineOClock));
  start("b");
  clickEntry(0);
  doubleClickRow("x");
  ASSERT_EQ(form().ShellListView1.FolderOnShow(), path("b/x"));
  // Read after the step into x, so that a read caused by the clean itself shows.
  const int reads = form().ShellListView1.ReadCount();

  QTest::mouseClick(harness_.widget("Button1"), Qt::LeftButton);
  EXPECT_TRUE(harness_.boxes.empty());
  EXPECT_FALSE(fs::exists(base_ / "b" / "top.exe"));
  EXPECT_FALSE(fs::exists(base_ / "b" / "x" / "deep.exe"));
  EXPECT_TRUE(fs::exists(base_ / "b" / "x" / "keep.txt"));
  EXPECT_EQ(form().ShellListView1.ReadCount(), reads) << "no clean reads the list again";
  // deep.exe is gone from the disk but still listed, because the rows stay as last read until the
  // list is refreshed.
  EXPECT_EQ(rows(list()), (std::vector<std::string>{"deep.exe", "keep.txt"}));
}

TEST_F(BrowserForm, EmptyEntryShowsTheBaseDirectoryAndCleansNothing) {
  folder("05");
  file("a/x.exe");
  file("loose.exe");
  start("a,,c");
  clickEntry(1);
  EXPECT_TRUE(harness_.boxes.empty());
  // An empty name adds nothing to the base folder, so the root is BaseDir itself, final delimiter
  // included.
  EXPECT_EQ(form().ShellListView1.Root(), form().state().folders.BaseDir);
  EXPECT_EQ(rows(list()), (std::vector<std::string>{"05", "a", "loose.exe"}));

  // The root is now the whole base folder, and cleaning it would reach the other departments'
  // files, so nothing may be removed.
  form().Button1.Click();
  EXPECT_TRUE(fs::exists(base_ / "a" / "x.exe"));
  EXPECT_TRUE(fs::exists(base_ / "loose.exe"));
}

TEST_F(BrowserForm, EntryNamingAFileShowsNothingAndCleansNothing) {
  folder("05");
  file("f.exe");
  start("f.exe");
  clickEntry(0);
  EXPECT_TRUE(harness_.boxes.empty());
  // The path exists, so setting it is no error even though it names a file; there are just no rows
  // to show.
  EXPECT_EQ(form().ShellListView1.Root(), path("f.exe"));
  EXPECT_EQ(list()->topLevelItemCount(), 0);
  form().Button1.Click();
  EXPECT_TRUE(fs::is_regular_file(base_ / "f.exe"));
}

// The click event: a left press on the list released over it.
TEST_F(BrowserForm, ClickEventComesOnlyFromAPressReleasedOverTheList) {
  folder("05");
  folder("b");
  folder("c");
  start("b,c,missing");
  QWidget* viewport = tree()->viewport();

  // Released outside: the press selects, no click.
  QTest::mousePress(viewport, Qt::LeftButton, {}, onText(tree(), tree()->topLevelItem(1)));
  // The point lies 40 pixels beyond the viewport's right edge. The press has already moved the
  // selection to c, but the root is still the day folder from start-up.
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(viewport->width() + 40, 5));
  EXPECT_EQ(form().TreeView1.Selected(), form().TreeView1.Items()[1]);
  EXPECT_EQ(form().ShellListView1.Root(), path("05"));

  // Below the entries: the selected entry's folder is chosen.
  const QPoint below(10, tree()->visualItemRect(tree()->topLevelItem(2)).bottom() + 30);
  // No entry lies under this point, so the selection stays on c, and the click still counts and
  // opens c's folder.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, below);
  EXPECT_EQ(form().TreeView1.Selected(), form().TreeView1.Items()[1]);
  EXPECT_EQ(form().ShellListView1.Root(), path("c"));

  // Right of the text, in the indent, or with the right button: the selection stays.
  const QRect first = tree()->visualItemRect(tree()->topLevelItem(0));
  // The entry aimed at is b. If one of these three clicks selected it, the selection, and for a
  // left click the root, would move away from c.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(first.right() - 3, first.center().y()));
  QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(first.left() - 8, first.center().y()));
  QTest::mouseClick(viewport, Qt::RightButton, {}, onText(tree(), tree()->topLevelItem(0)));
  EXPECT_EQ(form().TreeView1.Selected(), form().TreeView1.Items()[1]);
  EXPECT_EQ(form().ShellListView1.Root(), path("c"));

  // A double click is one click.
  doubleClick(viewport, onText(tree(), tree()->topLevelItem(2)));
  // The folder is missing, so every click event on the entry adds a box. One box therefore means
  // that the double click gave one event.
  ASSERT_EQ(harness_.boxes.size(), 1u);
  EXPECT_NE(harness_.boxes[0].text.find("missing"), std::string::npos);
}

TEST_F(BrowserForm, EntryEditedInPlaceGivesTheEditedTextOnItsNextClick) {
  folder("05");
  file("q/in-q.txt");
  start("b");
  clickEntry(0);  // missing b: a box, the entry selected
  // Drops the box for the missing b, so that the later check sees just what happens after the
  // edit.
  harness_.boxes.clear();
  QTest::keyClick(tree(), Qt::Key_F2);
  typeIntoEditor(tree(), QStringLiteral("q"));
  EXPECT_EQ(rows(tree()), std::vector<std::string>{"q"});
  clickEntry(0);
  EXPECT_TRUE(harness_.boxes.empty());
  EXPECT_EQ(form().ShellListView1.Root(), path("q"));
  // The edit changes the text of the entry, which is what a click reads, and not the names taken
  // from the settings.
  EXPECT_EQ(form().state().folders.FolderNames, std::vector<std::string>{"b"});
}

// --- the file list ----------------------------------------------------------

class FileListActions : public BrowserForm {
 protected:
  // Each test starts with b on show, holding sub, a.txt and z.txt, and with the keyboard focus in
  // the file list.
  FileListActions() {
    // The trash, and what a test puts in it, stay in the test's folder; the
    // data folder does not exist yet, as on a fresh account.
    savedDataHome_ = qgetenv("XDG_DATA_HOME");
    // Set before any delete, so that the trash is looked up under the test's folder from the first
    // use.
    qputenv("XDG_DATA_HOME", (harness_.dir() / "data").string().c_str());
    folder("05");
    file("b/a.txt", "alpha");
    file("b/z.txt", "zeta");
    file("b/sub/deep.txt");
    folder("c");
    start("b,c");
    clickEntry(0);
    list()->setFocus();
  }
  // The clipboard and the environment outlive the test, so both are put back. A variable that was
  // unset comes back empty, which the XDG rules treat alike.
  ~FileListActions() override {
    QApplication::clipboard()->clear();
    qputenv("XDG_DATA_HOME", savedDataHome_);
  }
  QByteArray savedDataHome_;
};

TEST_F(FileListActions, KeysOpenGoUpAndRefresh) {
  selectRow("sub");
  QTest::keyClick(list(), Qt::Key_Return);
  EXPECT_EQ(form().ShellListView1.FolderOnShow(), path("b/sub"));
  EXPECT_EQ(rows(list()), std::vector<std::string>{"deep.txt"});

  // Goes to the parent of the folder on show and selects the row it came from.
  QTest::keyClick(list(), Qt::Key_Backspace);
  EXPECT_EQ(form().ShellListView1.FolderOnShow(), path("b"));
  ASSERT_NE(list()->currentItem(), nullptr);
  EXPECT_EQ(list()->currentItem()->text(0), QStringLiteral("sub"))
      << "the folder just left is selected";

  file("b/new.txt");
  // A new file does not appear by itself; F5 is needed to read the folder again.
  EXPECT_EQ(rows(list()), (std::vector<std::string>{"sub", "a.txt", "z.txt"})) << "nothing watches";
  QTest::keyClick(list(), Qt::Key_F5);
  EXPECT_EQ(rows(list()), (std::vector<std::string>{"sub", "a.txt", "new.txt", "z.txt"}));
  // Moving through subfolders changes the folder on show but not the root.
  EXPECT_EQ(form().ShellListView1.Root(), path("b"));
  EXPECT_TRUE(harness_.boxes.empty());
}

TEST_F(FileListActions, RenameInPlaceRenamesOnDisk) {
  selectRow("a.txt");
  QTest::keyClick(list(), Qt::Key_F2);
  typeIntoEditor(list(), QStringLiteral("b.txt"));
  // Waits with the event loop running, because the rename may be done after the editor has closed.
  QTRY_VERIFY(fs::exists(base_ / "b" / "b.txt"));
  EXPECT_FALSE(fs::exists(base_ / "b" / "a.txt"));
  EXPECT_EQ(rows(list()), (std::vector<std::string>{"sub", "b.txt", "z.txt"}));
  EXPECT_TRUE(harness_.boxes.empty());
}

TEST_F(FileListActions, RefusedRenameShowsTheBoxAndKeepsTheName) {
  selectRow("a.txt");
  QTest::keyClick(list(), Qt::Key_F2);
  // The name is taken by another file in the same folder, so the rename has to be refused.
  typeIntoEditor(list(), QStringLiteral("z.txt"));
  QTRY_COMPARE(harness_.boxes.size(), 1u);
  EXPECT_EQ(harness_.boxes[0].text, "Rename to z.txt failed.");
  EXPECT_EQ(rows(list()), (std::vector<std::string>{"sub", "a.txt", "z.txt"}));
  // Both contents are read back, since a rename that overwrote z.txt would lose "zeta".
  std::ifstream a(base_ / "b" / "a.txt"), z(base_ / "b" / "z.txt");
  std::string as, zs;
  a >> as;
  z >> zs;
  EXPECT_EQ(as, "alpha");
  EXPECT_EQ(zs, "zeta");
}

TEST_F(FileListActions, DeleteFromTheContextMenuMovesToTheTrashAndReadsAgain) {
  // The row is not selected beforehand; the menu acts on the item it was opened at.
  contextCommand("a.txt", QStringLiteral("删除"));
  EXPECT_FALSE(fs::exists(base_ / "b" / "a.txt"));
  EXPECT_TRUE(fs::exists(harness_.dir() / "data" / "Trash" / "files" / "a.txt"));
  EXPECT_EQ(rows(list()), (std::vector<std::string>{"sub", "z.txt"}));
}

TEST_F(FileListActions, CopyAndPasteIntoAnotherFolder) {
  selectRow("a.txt");
  QTest::keyClick(list(), Qt::Key_C, Qt::ControlModifier);
  contextCommand("sub", QStringLiteral("粘贴"));  // on a folder: into it
  EXPECT_TRUE(fs::exists(base_ / "b" / "sub" / "a.txt"));
  EXPECT_TRUE(fs::exists(base_ / "b" / "a.txt"));

  // Pasted beside itself, it becomes a copy with its own name.
  selectRow("z.txt");
  // The selected item is a file, so the paste goes to the folder on show, which is b. The
  // clipboard still holds a.txt from there.
  QTest::keyClick(list(), Qt::Key_V, Qt::ControlModifier);
  // The name a.txt is taken, so the mark for a copy goes between the stem and the extension, and
  // the original stays untouched.
  EXPECT_TRUE(fs::exists(base_ / "b" / "a - 副本.txt"));
  EXPECT_EQ(rows(list()), (std::vector<std::string>{"sub", "a - 副本.txt", "a.txt", "z.txt"}));
}

TEST_F(FileListActions, CutAndPasteMoves) {
  contextCommand("z.txt", QStringLiteral("剪切"));
  doubleClickRow("sub");
  // Nothing is selected after entering sub, so the file lands in the folder on show.
  QTest::keyClick(list(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_TRUE(fs::exists(base_ / "b" / "sub" / "z.txt"));
  EXPECT_FALSE(fs::exists(base_ / "b" / "z.txt"));
  EXPECT_EQ(rows(list()), (std::vector<std::string>{"deep.txt", "z.txt"}));
  EXPECT_EQ(form().ShellListView1.Root(), path("b"));
}

TEST_F(FileListActions, AltEnterShowsTheItemsProperties) {
  selectRow("z.txt");
  QTest::keyClick(list(), Qt::Key_Return, Qt::AltModifier);
  QWidget* dialog = nullptr;
  // The dialog doesn't block the key press that opened it, so it can be looked for among the open
  // windows afterwards.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QStringLiteral("PropertiesDialog") && w->isVisible()) dialog = w;
  ASSERT_NE(dialog, nullptr);
  QStringList texts;
  // Collects all labels, so the checks don't depend on where the dialog puts each value.
  for (QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("z.txt")));
  EXPECT_TRUE(texts.contains(QString::fromStdString(path("b"))));
  // z.txt holds "zeta", four bytes.
  EXPECT_TRUE(texts.contains(QStringLiteral("4 字节 (4 字节)")))
      << texts.join(QLatin1Char('|')).toStdString();
  dialog->close();
}

// The words of the list are the interface's, whatever the locale says.
struct Words {
  const char* name;
  const char* file;
  // std::size_t(-1) marks a folder; any other value is the length of the file to make.
  std::size_t bytes;
  const char* size;
  const char* type;
};

class FileListWords : public BrowserForm, public ::testing::WithParamInterface<Words> {};

TEST_P(FileListWords, AreChinese) {
  folder("05");
  if (GetParam().bytes == std::size_t(-1))
    folder(std::string("b/") + GetParam().file);
  else
    file(std::string("b/") + GetParam().file, std::string(GetParam().bytes, 'x'));
  start("b");
  clickEntry(0);
  QTreeWidgetItem* item = row(list(), GetParam().file);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(1).toStdString(), GetParam().size);
  EXPECT_EQ(item->text(2).toStdString(), GetParam().type);
}

// Sizes are rounded up to whole KB: 1 and 5 bytes give 1 KB, 1025 bytes give 2 KB, and an empty
// file stays at 0 KB. An extension with no known type is shown in capitals.
INSTANTIATE_TEST_SUITE_P(Items, FileListWords,
                         ::testing::Values(Words{"Folder", "sub", std::size_t(-1), "", "文件夹"},
                                           Words{"KnownType", "a.txt", 5, "1 KB", "纯文本文档"},
                                           Words{"EmptyFile", "empty.txt", 0, "0 KB", "纯文本文档"},
                                           Words{"RoundedUp", "b.txt", 1025, "2 KB", "纯文本文档"},
                                           Words{"UnknownExtension", "x.zzqq", 1, "1 KB",
                                                 "ZZQQ 文件"},
                                           Words{"NoExtension", "zq9", 1, "1 KB", "文件"}),
                         table_rows::RowName());

// Receives the addresses that would otherwise go to the desktop. QDesktopServices calls the slot
// by its name, so the class needs Q_OBJECT and the generated moc code included at the end.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

// A name that is no UTF-8 is listed, shown escaped as the log shows it, and
// everything done to it reaches the file by its real bytes. Run under
// C.UTF-8 and again under the C locale.
class ByteNames : public FileListActions {
 protected:
  // The base class has already opened b, so the file made here appears only after the refresh.
  ByteNames() {
    const std::string bad = (base_ / "b").string() + "/" + kBad;
    std::ofstream(bad) << "bytes";
    QTest::keyClick(list(), Qt::Key_F5);
  }
  // The byte 0xFF occurs in no valid UTF-8 text, so this name cannot pass through a UTF-8 string
  // unchanged.
  static constexpr const char* kBad = "bad\xff.txt";
  // Uses the program's own escaping, so the expected row follows it.
  std::string shownBad() const { return text::displayName(kBad); }
  // Asks the system with the raw bytes, so no conversion of the name can hide a mistake.
  bool exists(const std::string& path) const { return access(path.c_str(), F_OK) == 0; }
  std::string badPath() const { return (base_ / "b").string() + "/" + kBad; }
};

TEST_F(ByteNames, AreListedEscapedAndOpenedByTheirBytes) {
  EXPECT_EQ(rows(list()), (std::vector<std::string>{"sub", "a.txt", shownBad(), "z.txt"}));
  // What the desktop would be asked to open.
  UrlCatcher catcher;
  // While this handler is set, file addresses go to the catcher and no program is started. It has
  // to be removed before the catcher goes out of scope.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
  doubleClickRow(shownBad());
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  ASSERT_EQ(catcher.urls.size(), 1);
  // Compared in encoded form, where the byte shows as %FF; a name converted through text would
  // carry other bytes.
  EXPECT_TRUE(catcher.urls[0].toEncoded().endsWith("/b/bad%FF.txt"))
      << catcher.urls[0].toEncoded().toStdString();
}

TEST_F(ByteNames, AreRenamedByTheirBytes) {
  selectRow(shownBad());
  QTest::keyClick(list(), Qt::Key_F2);
  typeIntoEditor(list(), QStringLiteral("fixed.txt"));
  QTRY_VERIFY(fs::exists(base_ / "b" / "fixed.txt"));
  // The old name must be gone, which shows that the file itself was renamed and not copied.
  EXPECT_FALSE(exists(badPath()));
  EXPECT_TRUE(harness_.boxes.empty());
}

TEST_F(ByteNames, GoToTheTrashByTheirBytes) {
  contextCommand(shownBad(), QStringLiteral("删除"));
  EXPECT_FALSE(exists(badPath()));
  const std::string trash = (harness_.dir() / "data" / "Trash").string();
  EXPECT_TRUE(exists(trash + "/files/" + kBad));
  // The record in info has the trashed file's name plus ".trashinfo". The file name keeps the raw
  // byte, while the path written inside is percent-encoded.
  std::ifstream info(trash + "/info/" + kBad + ".trashinfo");
  // The extra parentheses keep this from being read as the declaration of a function.
  std::string all((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("/b/bad%FF.txt"), std::string::npos) << all;
  EXPECT_EQ(rows(list()), (std::vector<std::string>{"sub", "a.txt", "z.txt"}));
}

TEST_F(ByteNames, AreCopiedAndPastedByTheirBytes) {
  selectRow(shownBad());
  QTest::keyClick(list(), Qt::Key_C, Qt::ControlModifier);
  contextCommand("sub", QStringLiteral("粘贴"));
  EXPECT_TRUE(exists((base_ / "b" / "sub").string() + "/" + kBad));
  // The original stays, since this is a copy and not a move.
  EXPECT_TRUE(exists(badPath()));
}

}  // namespace

// Under a GBK locale the root comes in the locale's bytes (a config.ini
// saved in code page 936 names 财务部 so): the file list opens that folder,
// although Qt takes every file name for UTF-8.
TEST(FileListRoot, InTheLocaleLegacyCharacterSetResolvesByItsBytes) {
  // Holds for this test's scope; where the system lacks the locale, the test is skipped.
  const LocaleScope gbk("zh_CN.GBK");
  if (!gbk.ok()) GTEST_SKIP() << "locale zh_CN.GBK not generated";
  const TempDir dir("tavrin-gbk-root-");
  // 财务部 is no UTF-8; 一业 happens to be.
  for (const char* name : {"\xB2\xC6\xCE\xF1\xB2\xBF", "\xD2\xBB\xD2\xB5"}) {
    const std::string folder = dir.path().string() + "/" + name;
    // mkdir takes the bytes as they are, so the folder on disk has exactly the legacy name.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The first name cannot be UTF-8, as 0xB2 cannot begin a character. The second also reads as
    // two valid two-byte characters, so checking for valid UTF-8 would not tell which character
    // set is meant. Both must come back with their bytes unchanged.
    EXPECT_EQ(qtui::desktopShellNamespace().resolve(folder), std::optional<std::string>(folder));
    // A path that does not exist gives no value, so the success above is not just the input handed
    // back.
    EXPECT_EQ(qtui::desktopShellNamespace().resolve(folder + "x"), std::nullopt);
  }
}

#include "browser_form_test.moc"
