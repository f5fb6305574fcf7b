// The file list of Tavrin.exe under Wine, driven from outside with real mouse
// and key input: pasting files, the names and dates it shows, the rename box.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/table_rows.h"
#include "tests/win32_driver/driver.h"

using namespace driver;

namespace {

// Settings whose base directory is root\share.
void writeConfig(const std::wstring& root) {
  writeFile(root + L"\\config.ini",
            ansi(L"[config]\r\ndir = " + root + L"\\share\r\ndirs = temp\r\ndeltype = 1\r\n" +
                 L"delday = 7\r\ndeltime = 3:00\r\n"));
}

// Tavrin.exe on a day folder of its own; the list shows that folder.
struct DayFolderApp {
  explicit DayFolderApp(const std::wstring& scenario)
      : root(freshFolder(scenario)), day(root + L"\\share\\" + twoDigitDay()) {
    makeFolder(day);
  }
  // Starts the program once the day folder holds what the scenario needs.
  void start() {
    writeConfig(root);
    app = std::make_unique<App>(root);
    form = app->form();
    ASSERT_NE(form, nullptr) << "no window";
    list = find(form, L"SysListView32");
    memo = find(find(form, L"Button", L"GroupBox2"), L"Edit");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(memo, nullptr);
  }
  std::vector<std::wstring> rows(int column = 0) const {
    return listItems(app->processId(), list, column);
  }
  bool shows(const std::vector<std::wstring>& expected) const {
    return waitFor([&] { return rows() == expected; }, 5000);
  }
  int rowOf(const std::wstring& name) const {
    const std::vector<std::wstring> shown = rows();
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (shown[i] == name) return static_cast<int>(i);
    return -1;
  }
  // Clicks the row (the list gets the focus), then the keys; waits until
  // the window has taken them.
  void onRow(const std::wstring& name, std::initializer_list<WORD> keys) const {
    const int row = rowOf(name);
    ASSERT_GE(row, 0) << utf8(name) << " is not listed";
    SetForegroundWindow(form);
    clickListRow(app->processId(), list, row);
    settle(memo);
    if (keys.size() > 0) pressKeys(keys);
    settle(memo);
  }

  std::wstring root, day;
  std::unique_ptr<App> app;
  HWND form = nullptr, list = nullptr, memo = nullptr;
};

// --- paste ------------------------------------------------------------------

// The clipboard as Explorer fills it for a copy or a cut of files.
void putFilesOnTheClipboard(const std::vector<std::wstring>& files, DWORD effect) {
  std::wstring names;
  for (const std::wstring& file : files) names.append(file).push_back(L'\0');
  names.push_back(L'\0');
  const std::size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
  HGLOBAL drop = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  auto* header = static_cast<DROPFILES*>(GlobalLock(drop));
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::memcpy(header + 1, names.data(), names.size() * sizeof(wchar_t));
  GlobalUnlock(drop);
  HGLOBAL preferred = GlobalAlloc(GMEM_MOVEABLE, sizeof(DWORD));
  *static_cast<DWORD*>(GlobalLock(preferred)) = effect;
  GlobalUnlock(preferred);
  ASSERT_TRUE(waitFor([] { return OpenClipboard(nullptr) != FALSE; }, 5000));
  EmptyClipboard();
  SetClipboardData(CF_HDROP, drop);
  SetClipboardData(RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT), preferred);
  CloseClipboard();
}

enum class Source { ListCopy, ListCut, MenuCut, ExplorerCopy, ExplorerCut };
enum class Paste { CtrlV, Menu };

struct PasteCase {
  const char* name;
  Source source;
  Paste paste;
  bool moved;
};

using table_rows::operator<<;

class FileListPaste : public ::testing::TestWithParam<PasteCase> {};

// Files copied or cut, in the list or in another program, are pasted into a
// subfolder with Ctrl+V or the menu on empty space: the shell's file
// operation copies or moves them, and the list shows them there.
TEST_P(FileListPaste, IntoASubfolder) {
  const PasteCase& c = GetParam();
  DayFolderApp t(L"paste_" + wide(c.name));
  makeFolder(t.day + L"\\子文件夹");
  writeFile(t.day + L"\\报告.txt", "report");
  ASSERT_NO_FATAL_FAILURE(t.start());
  ASSERT_TRUE(t.shows({L"子文件夹", L"报告.txt"}));

  switch (c.source) {
    case Source::ListCopy:
      t.onRow(L"报告.txt", {VK_CONTROL, 'C'});
      break;
    case Source::ListCut:
      t.onRow(L"报告.txt", {VK_CONTROL, 'X'});
      break;
    case Source::MenuCut:
      t.onRow(L"报告.txt", {});
      rightClickListRow(t.app->processId(), t.list, t.rowOf(L"报告.txt"));
      ASSERT_NE(t.app->menu(), nullptr) << "no menu on the row";
      pressKeys({'U'});  // 剪切(&U)
      ASSERT_TRUE(waitFor([&] { return t.app->menu(0) == nullptr; }, 5000));
      break;
    case Source::ExplorerCopy:
      putFilesOnTheClipboard({t.day + L"\\报告.txt"}, DROPEFFECT_COPY | DROPEFFECT_LINK);
      break;
    case Source::ExplorerCut:
      putFilesOnTheClipboard({t.day + L"\\报告.txt"}, DROPEFFECT_MOVE);
      break;
  }
  t.onRow(L"子文件夹", {VK_RETURN});
  ASSERT_TRUE(t.shows({})) << "Enter did not open the subfolder";

  if (c.paste == Paste::CtrlV) {
    pressKeys({VK_CONTROL, 'V'});
  } else {
    // Empty space: the folder has no rows yet.
    RECT r{};
    GetClientRect(t.list, &r);
    clickMiddleOf(t.list, r, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
    ASSERT_NE(t.app->menu(), nullptr) << "no menu on empty space";
    pressKeys({'P'});
  }
  EXPECT_TRUE(waitFor([&] { return exists(t.day + L"\\子文件夹\\报告.txt"); }, 10000))
      << "nothing was pasted";
  EXPECT_EQ(exists(t.day + L"\\报告.txt"), !c.moved);
  // Moved files are gone from where the clipboard would name them.
  if (c.moved) {
    EXPECT_TRUE(waitFor([] { return !IsClipboardFormatAvailable(CF_HDROP); }, 5000));
  }
  EXPECT_TRUE(t.shows({L"报告.txt"})) << "the list does not show the pasted file";
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, FileListPaste,
    ::testing::Values(PasteCase{"CopyInTheList", Source::ListCopy, Paste::CtrlV, false},
                      PasteCase{"CutInTheList", Source::ListCut, Paste::CtrlV, true},
                      PasteCase{"CutByTheMenu", Source::MenuCut, Paste::CtrlV, true},
                      PasteCase{"CopyInExplorer", Source::ExplorerCopy, Paste::CtrlV, false},
                      PasteCase{"CutInExplorer", Source::ExplorerCut, Paste::CtrlV, true},
                      PasteCase{"CopyThenTheMenusPaste", Source::ListCopy, Paste::Menu, false}),
    table_rows::RowName());

std::string contentOf(const std::wstring& path) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<none>";
  char buffer[256];
  DWORD got = 0;
  ReadFile(file, buffer, sizeof buffer, &got, nullptr);
  CloseHandle(file);
  return std::string(buffer, got);
}

// The shell's question box of the program (a dialog with a "No" button).
HWND question(const App& app, DWORD timeoutMs = 5000) {
  struct Search {
    DWORD pid;
    HWND found;
  } search{app.processId(), nullptr};
  waitFor(
      [&] {
        EnumWindows(
            [](HWND hwnd, LPARAM data) -> BOOL {
              auto* s = reinterpret_cast<Search*>(data);
              DWORD owner = 0;
              GetWindowThreadProcessId(hwnd, &owner);
              wchar_t cls[16] = L"";
              GetClassNameW(hwnd, cls, 16);
              if (owner == s->pid && lstrcmpW(cls, L"#32770") == 0 && IsWindowVisible(hwnd) &&
                  GetDlgItem(hwnd, IDNO) != nullptr)
                s->found = hwnd;
              return s->found == nullptr;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      },
      timeoutMs);
  return search.found;
}

struct TakenName {
  const char* name;
  int answer;
  const char* left;  // what the name holds after the answer
};

class FileListPasteOntoATakenName : public ::testing::TestWithParam<TakenName> {};

// A file of the same name in the folder: the shell asks, and the answer
// decides.
TEST_P(FileListPasteOntoATakenName, TheShellAsks) {
  const TakenName& c = GetParam();
  DayFolderApp t(L"paste_taken_" + wide(c.name));
  writeFile(t.day + L"\\报告.txt", "new");
  writeFile(t.day + L"\\子文件夹\\报告.txt", "old");
  ASSERT_NO_FATAL_FAILURE(t.start());
  putFilesOnTheClipboard({t.day + L"\\报告.txt"}, DROPEFFECT_COPY);
  t.onRow(L"子文件夹", {VK_RETURN});
  ASSERT_TRUE(t.shows({L"报告.txt"}));
  pressKeys({VK_CONTROL, 'V'});
  HWND box = question(*t.app);
  ASSERT_NE(box, nullptr) << "no question for the name taken";
  PostMessageW(GetDlgItem(box, c.answer), BM_CLICK, 0, 0);
  EXPECT_TRUE(waitFor([&] { return !IsWindow(box); }, 5000));
  settle(t.memo);
  EXPECT_TRUE(waitFor([&] { return contentOf(t.day + L"\\子文件夹\\报告.txt") == c.left; }, 5000))
      << contentOf(t.day + L"\\子文件夹\\报告.txt");
  EXPECT_EQ(contentOf(t.day + L"\\报告.txt"), "new");
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FileListPasteOntoATakenName,
                         ::testing::Values(TakenName{"No", IDNO, "old"},
                                           TakenName{"Yes", IDYES, "new"}),
                         table_rows::RowName());

// Pasted into the folder they are in, copies get free names and cut files
// stay as they are; nothing is asked.
TEST(FileListScenarios, PasteIntoTheFilesOwnFolder) {
  DayFolderApp t(L"paste_own_folder");
  writeFile(t.day + L"\\报告.txt", "report");
  makeFolder(t.day + L"\\文件夹");
  ASSERT_NO_FATAL_FAILURE(t.start());
  ASSERT_TRUE(t.shows({L"文件夹", L"报告.txt"}));
  t.onRow(L"报告.txt", {VK_CONTROL, 'C'});
  pressKeys({VK_CONTROL, 'V'});
  EXPECT_TRUE(t.shows({L"文件夹", L"报告 - 副本.txt", L"报告.txt"}));
  pressKeys({VK_CONTROL, 'V'});
  EXPECT_TRUE(t.shows({L"文件夹", L"报告 - 副本 (2).txt", L"报告 - 副本.txt", L"报告.txt"}));
  EXPECT_EQ(contentOf(t.day + L"\\报告 - 副本 (2).txt"), "report");
  EXPECT_EQ(question(*t.app, 0), nullptr);

  t.onRow(L"文件夹", {VK_CONTROL, 'C'});
  pressKeys({VK_CONTROL, 'V'});
  EXPECT_TRUE(waitFor([&] { return exists(t.day + L"\\文件夹 - 副本"); }, 5000));

  t.onRow(L"报告.txt", {VK_CONTROL, 'X'});
  pressKeys({VK_CONTROL, 'V'});
  settle(t.memo);
  EXPECT_EQ(question(*t.app, 500), nullptr) << "a question for a file moved onto itself";
  EXPECT_EQ(contentOf(t.day + L"\\报告.txt"), "report");
}

// --- what the list shows -----------------------------------------------------

struct ShownName {
  const char* name;
  std::wstring real;
  bool folder;
  std::wstring shown;
  // Where the rename box's selection ends: before the extension; -1 the
  // whole name.
  int selectionEnd;
  // Explorer set to hide the extensions of known types.
  bool extensionsHidden = false;
  // What "renamed" typed into the rename box names on disk.
  std::wstring renamed = L"renamed";
};

// Explorer's setting for the programs started while it lives; shown again
// afterwards, as a new prefix has it.
class ExtensionsHidden {
 public:
  explicit ExtensionsHidden(bool hidden) {
    if (hidden) set(1);
  }
  ~ExtensionsHidden() { set(0); }
  ExtensionsHidden(const ExtensionsHidden&) = delete;
  ExtensionsHidden& operator=(const ExtensionsHidden&) = delete;

 private:
  static void set(DWORD hide) {
    RegSetKeyValueW(HKEY_CURRENT_USER,
                    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
                    L"HideFileExt", REG_DWORD, &hide, sizeof hide);
  }
};

class FileListNames : public ::testing::TestWithParam<ShownName> {};

// The row shows the name escaped as the log does; F2 edits the real name,
// selected without its extension; given back unchanged it renames nothing,
// and a new name renames the real file.
TEST_P(FileListNames, ShownEscapedRenamedReal) {
  const ShownName& c = GetParam();
  const ExtensionsHidden setting(c.extensionsHidden);
  DayFolderApp t(L"names_" + wide(c.name));
  if (c.folder)
    makeFolder(t.day + L"\\" + c.real);
  else
    writeFile(t.day + L"\\" + c.real, "x");
  ASSERT_NO_FATAL_FAILURE(t.start());
  ASSERT_TRUE(t.shows({c.shown})) << "shown: " << utf8(t.rows().empty() ? L"" : t.rows().front());
  if (!c.folder) {
    EXPECT_NE(t.rows(3).front(), L"") << "a file shows no date";
  }

  const auto edit = [&] {
    t.onRow(c.shown, {VK_F2});
    HWND editor = nullptr;
    EXPECT_TRUE(waitFor([&] { return (editor = find(t.list, L"Edit")) != nullptr; }, 5000))
        << "no rename box";
    return editor;
  };
  HWND editor = edit();
  ASSERT_NE(editor, nullptr);
  const std::wstring edited = c.extensionsHidden ? c.shown : c.real;
  const DWORD whole = static_cast<DWORD>(edited.size());
  const DWORD end = c.selectionEnd < 0 ? whole : static_cast<DWORD>(c.selectionEnd);
  std::pair<DWORD, DWORD> selected;
  EXPECT_TRUE(waitFor(
      [&] {
        selected = selection(editor);
        return selected == std::pair<DWORD, DWORD>(0, end);
      },
      5000))
      << "selected " << selected.first << " to " << selected.second << ", not 0 to " << end;
  EXPECT_EQ(text(editor), edited) << "the rename box does not hold the real name";
  pressKeys({VK_RETURN});
  settle(t.memo);
  EXPECT_EQ(t.app->box(L"Tavrin", 500), nullptr) << "the name given back unchanged was refused";
  EXPECT_TRUE(exists(t.day + L"\\" + c.real));

  editor = edit();
  ASSERT_NE(editor, nullptr);
  SendMessageW(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"renamed"));
  pressKeys({VK_RETURN});
  EXPECT_TRUE(waitFor([&] { return exists(t.day + L"\\" + c.renamed); }, 5000));
  EXPECT_FALSE(exists(t.day + L"\\" + c.real));
  EXPECT_TRUE(t.shows({L"renamed"}));
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, FileListNames,
    ::testing::Values(ShownName{"RightToLeftOverride", L"evil\u202Ecod.exe", false,
                                L"evil\\u202Ecod.exe", 8},
                      ShownName{"LineSeparator", L"a\u2028b.txt", false, L"a\\u2028b.txt", 3},
                      ShownName{"NextLineControl", L"c\u0085d.txt", false, L"c\\x85d.txt", 3},
                      ShownName{"TwoDots", L"报告.2024.txt", false, L"报告.2024.txt", 7},
                      ShownName{"NoExtension", L"README", false, L"README", -1},
                      ShownName{"FolderWithADot", L"子.文件夹", true, L"子.文件夹", -1},
                      ShownName{"ExtensionHidden", L"报告.2024.txt", false, L"报告.2024", -1, true,
                                L"renamed.txt"}),
    table_rows::RowName());

// The desktop's virtual items (the file list shows the desktop when the day
// folder is missing) have no file time: their date is empty, not 1601.
TEST(FileListScenarios, VirtualItemsShowNoDate) {
  const std::wstring root = freshFolder(L"virtual_dates");
  writeConfig(root);
  const App app(root);
  HWND box = app.box(L"Tavrin");
  ASSERT_NE(box, nullptr) << "no box for the missing day folder";
  PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  HWND form = app.form();
  ASSERT_NE(form, nullptr);
  HWND list = find(form, L"SysListView32");
  std::vector<std::wstring> names;
  ASSERT_TRUE(waitFor([&] { return !(names = listItems(app.processId(), list)).empty(); }, 5000));
  const std::vector<std::wstring> dates = listItems(app.processId(), list, 3);
  ASSERT_EQ(dates.size(), names.size());
  for (const std::wstring& item : {std::wstring(L"我的电脑"), std::wstring(L"回收站")}) {
    const auto at = std::find(names.begin(), names.end(), item);
    ASSERT_NE(at, names.end()) << utf8(item) << " is not on the desktop";
    EXPECT_EQ(dates[static_cast<std::size_t>(at - names.begin())], L"") << utf8(item);
  }
}

// The keyboard focus as a dialog keeps it: a control has it at start-up;
// the control that had it gets it back after the rename's error box, after
// the delete question, and when the window is active again after another
// one was. Ctrl+A selects every row.
TEST(FileListScenarios, FocusComesBackToItsControl) {
  DayFolderApp t(L"focus");
  writeFile(t.day + L"\\a.txt", "a");
  writeFile(t.day + L"\\b.txt", "b");
  writeFile(t.day + L"\\c.txt", "c");
  ASSERT_NO_FATAL_FAILURE(t.start());
  ASSERT_TRUE(t.shows({L"a.txt", L"b.txt", L"c.txt"}));
  HWND first = find(t.form, L"Button", L"删除当前");
  const auto focusIs = [&](HWND expected) {
    return waitFor([&] { return focusOf(t.form) == expected; }, 5000);
  };
  SetForegroundWindow(t.form);
  EXPECT_TRUE(focusIs(first)) << "at start-up the focus is on " << focusOf(t.form);

  // A refused name: the box, then the list again.
  t.onRow(L"b.txt", {VK_F2});
  HWND editor = nullptr;
  ASSERT_TRUE(waitFor([&] { return (editor = find(t.list, L"Edit")) != nullptr; }, 5000));
  SendMessageW(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"a.txt"));
  pressKeys({VK_RETURN});
  HWND box = t.app->box(L"Tavrin", 5000);
  ASSERT_NE(box, nullptr) << "no error box for a refused name";
  PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(waitFor([&] { return !IsWindow(box); }, 5000));
  EXPECT_TRUE(focusIs(t.list)) << "after the error box the focus is on " << focusOf(t.form);

  // The delete question, answered no.
  t.onRow(L"c.txt", {VK_DELETE});
  box = t.app->box(L"", 5000);
  ASSERT_NE(box, nullptr) << "no delete question";
  HWND no = GetDlgItem(box, IDNO) != nullptr ? GetDlgItem(box, IDNO) : GetDlgItem(box, IDCANCEL);
  ASSERT_NE(no, nullptr);
  PostMessageW(no, BM_CLICK, 0, 0);
  ASSERT_TRUE(waitFor([&] { return !IsWindow(box); }, 5000));
  EXPECT_TRUE(exists(t.day + L"\\c.txt"));
  EXPECT_TRUE(focusIs(t.list)) << "after the question the focus is on " << focusOf(t.form);

  pressKeys({VK_CONTROL, 'A'});
  EXPECT_TRUE(waitFor([&] { return SendMessageW(t.list, LVM_GETSELECTEDCOUNT, 0, 0) == 3; }, 5000))
      << "Ctrl+A selected " << SendMessageW(t.list, LVM_GETSELECTEDCOUNT, 0, 0) << " of 3 rows";

  // Another window active, then this one again: the log had the focus.
  pressKey(VK_TAB);
  pressKey(VK_TAB);
  ASSERT_TRUE(focusIs(t.memo)) << "Tab did not reach the log";
  HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  SetForegroundWindow(other);
  EXPECT_TRUE(waitFor([&] { return GetForegroundWindow() == other; }, 5000));
  SetForegroundWindow(t.form);
  EXPECT_TRUE(focusIs(t.memo)) << "after another window the focus is on " << focusOf(t.form);
  DestroyWindow(other);
}

}  // namespace
