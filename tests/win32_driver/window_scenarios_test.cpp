// Tavrin.exe end to end under Wine: each scenario writes a config.ini in the
// system's code page beside a copy of the real executable, starts it, and
// looks at it and clicks it from outside, as a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/log_tags.h"
#include "tests/support/table_rows.h"
#include "tests/win32_driver/driver.h"

using namespace driver;

namespace {

// The worked example of the settings, with a real base folder.
std::string workedExample(const std::wstring& base, const std::wstring& deltime = L"18:30") {
  return ansi(L"[config]\r\ndir = " + base + L"\r\ndirs = 财务部, 技术部 \"市场 部\",,temp\r\n" +
              L"deltype = 0\r\ndelday = 7\r\ndeltime = " + deltime + L"\r\n");
}

// A config.ini that cleans by the last-write date.
std::string byLastWrite(const std::wstring& base, const std::wstring& dirs, int delday,
                        const std::wstring& deltime = L"3:00") {
  return ansi(L"[config]\r\ndir = " + base + L"\r\ndirs = " + dirs + L"\r\ndeltype = 1\r\n" +
              L"delday = " + std::to_wstring(delday) + L"\r\ndeltime = " + deltime + L"\r\n");
}

// The controls of the window, found as a user sees them: by caption, or by
// kind and place.
struct Window {
  explicit Window(HWND form)
      : form(form),
        groupBox1(find(form, L"Button", L"GroupBox1")),
        groupBox2(find(form, L"Button", L"GroupBox2")),
        button1(find(form, L"Button", L"删除当前")),
        button2(find(form, L"Button", L"删除全部")),
        button3(find(groupBox1, L"Button", nullptr, 0)),
        radioGroup(find(form, L"Button", L"删除类型")),
        edit1(find(groupBox1, L"Edit")),
        picker(find(form, L"SysDateTimePick32")),
        tree(find(form, L"SysTreeView32")),
        list(find(form, L"SysListView32")),
        memo(find(groupBox2, L"Edit")) {
    // The toggle is the button whose caption changes: the one that is
    // neither clean button nor a group.
    for (HWND b : all(groupBox1, L"Button")) {
      const std::wstring caption = text(b);
      if (caption == L"定时删除" || caption == L"取消") button3 = b;
    }
  }
  // The red clock: the label of the panel that is neither of the other two.
  HWND label1() const {
    for (HWND s : all(groupBox1, L"Static")) {
      const std::wstring caption = text(s);
      if (caption != L"自动删除时间" && caption != L"保留天数") return s;
    }
    return nullptr;
  }

  HWND form, groupBox1, groupBox2, button1, button2, button3, radioGroup, edit1, picker, tree, list,
      memo;
};

std::vector<std::wstring> memoLines(HWND memo) {
  std::vector<std::wstring> lines;
  const std::wstring all = text(memo);
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find(L"\r\n", start);
    if (end == std::wstring::npos) end = all.size();
    lines.push_back(all.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(WindowScenarios, WorkedExampleShowsItsCaptionsAndFolders) {
  const std::wstring root = freshFolder(L"worked_example");
  const std::wstring base = root + L"\\share";
  makeFolder(base + L"\\" + twoDigitDay());
  writeFile(root + L"\\config.ini", workedExample(base));
  const App app(root);
  HWND form = app.form();
  ASSERT_NE(form, nullptr) << "no window";
  EXPECT_EQ(app.box(L"Tavrin", 300), nullptr) << "an error box at start-up";
  const Window w(form);

  EXPECT_EQ(text(form), L"Tavrin");
  ASSERT_NE(w.groupBox1, nullptr);
  ASSERT_NE(w.groupBox2, nullptr);
  ASSERT_NE(w.button1, nullptr);
  ASSERT_NE(w.button2, nullptr);
  ASSERT_NE(w.button3, nullptr);
  EXPECT_EQ(text(w.button3), L"定时删除");
  EXPECT_NE(find(form, L"Static", L"自动删除时间"), nullptr);
  EXPECT_NE(find(form, L"Static", L"保留天数"), nullptr);
  ASSERT_NE(w.radioGroup, nullptr);
  HWND creation = find(w.radioGroup, L"Button", L"创建日期");
  HWND modification = find(w.radioGroup, L"Button", L"修改日期");
  ASSERT_NE(creation, nullptr);
  ASSERT_NE(modification, nullptr);
  EXPECT_EQ(SendMessageW(creation, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(modification, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(text(w.edit1), L"7");
  ASSERT_NE(w.picker, nullptr);
  const SYSTEMTIME time = pickerTime(app.processId(), w.picker);
  EXPECT_EQ(time.wHour, 18);
  EXPECT_EQ(time.wMinute, 30);
  EXPECT_EQ(time.wSecond, 0);
  ASSERT_NE(w.tree, nullptr);
  const std::vector<std::wstring> expected{L"财务部", L"技术部", L"市场 部", L"", L"temp"};
  EXPECT_EQ(treeItems(app.processId(), w.tree), expected);

  // Tab goes through the panel first, then the file list, the folder list
  // and the log; the radio group is one stop.
  const std::vector<HWND> tabOrder{w.button1, w.button2, w.edit1, creation, w.picker,
                                   w.button3, w.list,    w.tree,  w.memo};
  for (std::size_t i = 0; i + 1 < tabOrder.size(); ++i)
    EXPECT_EQ(GetNextDlgTabItem(form, tabOrder[i], FALSE), tabOrder[i + 1]) << "after stop " << i;
}

// Resizing changes the file list only: the folder list keeps its width, the
// panel its width and the log its height.
TEST(WindowScenarios, ResizingGivesTheRoomToTheFileList) {
  const std::wstring root = freshFolder(L"resize");
  const std::wstring base = root + L"\\share";
  makeFolder(base + L"\\" + twoDigitDay());
  writeFile(root + L"\\config.ini", workedExample(base));
  const App app(root);
  HWND form = app.form();
  ASSERT_NE(form, nullptr);
  const Window w(form);
  const auto size = [](HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  };
  const SIZE tree = size(w.tree), panel = size(w.groupBox1), log = size(w.groupBox2),
             list = size(w.list);
  RECT outer{};
  GetWindowRect(form, &outer);
  SetWindowPos(form, nullptr, 0, 0, outer.right - outer.left + 200, outer.bottom - outer.top + 100,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  settle(w.memo);
  EXPECT_EQ(size(w.tree).cx, tree.cx);
  EXPECT_EQ(size(w.tree).cy, tree.cy + 100);
  EXPECT_EQ(size(w.groupBox1).cx, panel.cx);
  EXPECT_EQ(size(w.groupBox2).cy, log.cy);
  EXPECT_EQ(size(w.groupBox2).cx, log.cx + 200);
  EXPECT_EQ(size(w.list).cx, list.cx + 200);
  EXPECT_EQ(size(w.list).cy, list.cy + 100);
}

// A start-up error: the box comes before the window is shown, with the
// title from the executable's name; the clock ticks while it is open; after
// OK the window opens with what was set up until then.
struct StartupError {
  const char* name;
  bool writeConfig;
  bool makeDayFolder;
  // The boxes' texts, in the order they come; "%day%" stands for the day
  // folder, "%config%" for the settings file's path.
  std::vector<std::wstring> messages;
  std::size_t folderEntries;
};

using table_rows::operator<<;

class StartupErrors : public ::testing::TestWithParam<StartupError> {};

TEST_P(StartupErrors, BoxThenWindow) {
  const StartupError& c = GetParam();
  const std::wstring root = freshFolder(std::wstring(L"startup_") + wide(c.name));
  const std::wstring base = root + L"\\share";
  makeFolder(base);
  if (c.makeDayFolder) makeFolder(base + L"\\" + twoDigitDay());
  if (c.writeConfig) writeFile(root + L"\\config.ini", workedExample(base));
  const auto expected = [&](std::wstring message) {
    for (const auto& [token, value] :
         {std::pair<std::wstring, std::wstring>{L"%day%", base + L"\\" + twoDigitDay()},
          {L"%config%", root + L"\\config.ini"}})
      if (const auto at = message.find(token); at != std::wstring::npos)
        message.replace(at, token.size(), value);
    return message;
  };

  const App app(root, L"CleanUp.Daily.exe");
  for (std::size_t i = 0; i < c.messages.size(); ++i) {
    HWND box = app.box(L"Cleanup");
    ASSERT_NE(box, nullptr) << "no error box captioned with the title";
    std::vector<std::wstring> texts;
    for (HWND s : all(box, L"Static")) texts.push_back(text(s));
    const std::wstring message = expected(c.messages[i]);
    EXPECT_NE(std::find(texts.begin(), texts.end(), message), texts.end())
        << "box " << i << " texts: " << utf8(texts.empty() ? L"" : texts.back());
    HWND hidden = app.form(false);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(IsWindowVisible(hidden)) << "the window showed before the box was answered";
    if (i == 0) {
      // The taskbar button's window carries the title, the form its caption.
      ASSERT_NE(app.applicationWindow(), nullptr);
      EXPECT_EQ(text(app.applicationWindow()), L"Cleanup");
      EXPECT_EQ(text(hidden), L"Tavrin");
      const Window w(hidden);
      HWND clock = w.label1();
      ASSERT_NE(clock, nullptr);
      EXPECT_TRUE(waitFor([&] { return text(clock) != L"Label1"; }, 5000))
          << "the clock did not tick while the box was open";
    }
    HWND ok = GetDlgItem(box, IDOK);
    ASSERT_NE(ok, nullptr);
    PostMessageW(ok, BM_CLICK, 0, 0);
    // The next box, if any, is a new window.
    EXPECT_TRUE(waitFor([&] { return !IsWindow(box); }, 5000)) << "box " << i << " stayed open";
  }
  HWND form = app.form();
  ASSERT_NE(form, nullptr) << "no window after the boxes";
  EXPECT_EQ(treeItems(app.processId(), Window(form).tree).size(), c.folderEntries);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, StartupErrors,
    ::testing::Values(
        StartupError{"NoConfig",
                     false,
                     true,
                     {L"找不到设置文件：%config%.", L"'' is not a valid integer value."},
                     0},
        StartupError{"NoDayFolder", true, false, {L"Error setting path: \"%day%\""}, 5}),
    table_rows::RowName());

TEST(WindowScenarios, CleanAllDeletesOldFilesAndLogsThem) {
  const std::wstring root = freshFolder(L"clean_all");
  const std::wstring base = root + L"\\share";
  const std::wstring finance = base + L"\\财务部";
  const std::wstring tech = base + L"\\技术部";
  makeFolder(base + L"\\" + twoDigitDay());
  makeFolder(finance + L"\\2024");
  makeFolder(tech + L"\\空");
  writeFile(finance + L"\\2024\\旧账.xls", "old", 30);
  writeFile(finance + L"\\新账.xls", "new", 1);
  writeFile(finance + L"\\tool.EXE", "new", 0);
  writeFile(tech + L"\\build.log", "old", 20);
  writeFile(tech + L"\\notes.md", "new", 2);
  writeFile(root + L"\\config.ini", byLastWrite(base, L"财务部, 技术部", 100));
  const App app(root);
  HWND form = app.form();
  ASSERT_NE(form, nullptr);
  const Window w(form);
  ASSERT_NE(w.memo, nullptr);
  ASSERT_NE(w.button2, nullptr);

  // The days to keep as typed into the window, not as the file says; a note
  // typed into the log without a line break: the log's lines start below it.
  ASSERT_EQ(text(w.edit1), L"100");
  SendMessageW(w.edit1, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"7"));
  SendMessageW(w.memo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"备注"));
  click(w.button2, w.memo);
  // The clean runs on a thread of its own while the window answers: the
  // note and three lines when it is done.
  ASSERT_TRUE(waitFor([&] { return memoLines(w.memo).size() == 4; }, 10000))
      << memoLines(w.memo).size() << " lines in the log";

  EXPECT_FALSE(exists(finance + L"\\2024\\旧账.xls"));
  // An emptied folder goes once every walk below its parent is done.
  EXPECT_TRUE(waitFor([&] { return !exists(finance + L"\\2024"); }, 5000))
      << "the emptied folder stays";
  EXPECT_FALSE(exists(finance + L"\\tool.EXE"));
  EXPECT_TRUE(exists(finance + L"\\新账.xls"));
  EXPECT_FALSE(exists(tech + L"\\build.log"));
  EXPECT_TRUE(waitFor([&] { return !exists(tech + L"\\空"); }, 5000));
  EXPECT_TRUE(exists(tech + L"\\notes.md"));

  const auto line = [](const std::wstring& folder, const std::wstring& name, double age) {
    return folder + L"\\" + name + log_tags::kDateW + wide(localDateDaysAgo(age)) + L"]";
  };
  std::vector<std::wstring> expected{line(finance + L"\\2024", L"旧账.xls", 30),
                                     line(finance, L"tool.EXE", 0), line(tech, L"build.log", 20)};
  std::vector<std::wstring> lines = memoLines(w.memo);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), L"备注");
  lines.erase(lines.begin());
  // The walk goes in the order the system lists; compare as sets.
  std::sort(expected.begin(), expected.end());
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, expected);
}

TEST(WindowScenarios, ArmingLocksFiveControlsAndCancelUnlocks) {
  const std::wstring root = freshFolder(L"schedule");
  const std::wstring base = root + L"\\share";
  makeFolder(base + L"\\" + twoDigitDay());
  // A minute twelve hours away: the immediate check does not match.
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::wstring at = std::to_wstring((now.wHour + 12) % 24) + L":00";
  writeFile(root + L"\\config.ini", workedExample(base, at));
  const App app(root);
  HWND form = app.form();
  ASSERT_NE(form, nullptr);
  const Window w(form);
  const std::vector<HWND> locked{w.picker, w.radioGroup, w.edit1, w.button1, w.button2};
  const std::vector<HWND> free{w.tree, w.list, w.memo, w.button3};
  for (HWND h : locked) ASSERT_NE(h, nullptr);
  for (HWND h : free) ASSERT_NE(h, nullptr);

  click(w.button3, w.memo);
  EXPECT_EQ(text(w.button3), L"取消");
  for (HWND h : locked) EXPECT_FALSE(enabled(h)) << utf8(text(h));
  for (HWND radio : all(w.radioGroup, L"Button")) EXPECT_FALSE(enabled(radio));
  for (HWND h : free) EXPECT_TRUE(enabled(h));

  click(w.button3, w.memo);
  EXPECT_EQ(text(w.button3), L"定时删除");
  for (HWND h : locked) EXPECT_TRUE(enabled(h)) << utf8(text(h));
  for (HWND radio : all(w.radioGroup, L"Button")) EXPECT_TRUE(enabled(radio));
  // Armed again, the close box ends the program at once, without a question.
  click(w.button3, w.memo);
  EXPECT_TRUE(app.close()) << "the program did not end when its window closed";
}

TEST(WindowScenarios, FileListShowsTheDayFolder) {
  const std::wstring root = freshFolder(L"day_folder");
  const std::wstring day = root + L"\\share\\" + twoDigitDay();
  makeFolder(day + L"\\子文件夹");
  writeFile(day + L"\\b.txt", "b");
  writeFile(day + L"\\a.txt", "a");
  writeFile(day + L"\\隐藏.txt", "h");
  SetFileAttributesW((day + L"\\隐藏.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
  writeFile(root + L"\\config.ini", workedExample(root + L"\\share"));
  const App app(root);
  HWND form = app.form();
  ASSERT_NE(form, nullptr);
  const Window w(form);
  ASSERT_NE(w.list, nullptr);
  const std::vector<std::wstring> expected{L"子文件夹", L"a.txt", L"b.txt"};
  EXPECT_EQ(listItems(app.processId(), w.list), expected);
}

// A shortcut per share: the window on another settings file, given relative
// to the folder it starts in, whose relative base directory lies beside that
// file and not in the folder the program started in.
TEST(WindowScenarios, ConfigOptionOpensTheWindowOnThatFileAndItsBaseDirectory) {
  const std::wstring root = freshFolder(L"config_option");
  makeFolder(root + L"\\prog\\share\\" + twoDigitDay());
  writeFile(root + L"\\prog\\share\\" + twoDigitDay() + L"\\decoy.txt", "d");
  writeFile(root + L"\\prog\\config.ini", workedExample(root + L"\\prog\\share"));
  writeFile(root + L"\\shares\\share\\" + twoDigitDay() + L"\\报表.txt", "r");
  writeFile(root + L"\\shares\\一号.ini", byLastWrite(L"share", L"甲, 乙", 7));
  const App app(root + L"\\prog", L"Tavrin.exe", SW_SHOWNORMAL, L"--config ..\\shares\\一号.ini");
  HWND form = app.form();
  ASSERT_NE(form, nullptr) << "no window";
  EXPECT_EQ(app.box(L"Tavrin", 300), nullptr) << "an error box at start-up";
  const Window w(form);
  EXPECT_EQ(treeItems(app.processId(), w.tree), (std::vector<std::wstring>{L"甲", L"乙"}));
  EXPECT_EQ(listItems(app.processId(), w.list), std::vector<std::wstring>{L"报表.txt"});
}

TEST(WindowScenarios, ClickOnAFolderEntryShowsThatFolder) {
  const std::wstring root = freshFolder(L"tree_click");
  const std::wstring base = root + L"\\share";
  makeFolder(base + L"\\" + twoDigitDay());
  makeFolder(base + L"\\财务部\\2024");
  writeFile(base + L"\\财务部\\新账.xls", "x");
  makeFolder(base + L"\\技术部");
  writeFile(base + L"\\技术部\\notes.md", "x");
  writeFile(root + L"\\config.ini", byLastWrite(base, L"财务部, 技术部", 7));
  const App app(root);
  HWND form = app.form();
  ASSERT_NE(form, nullptr);
  const Window w(form);
  EXPECT_TRUE(listItems(app.processId(), w.list).empty());

  clickTreeItem(app.processId(), w.tree, 0);
  const std::vector<std::wstring> finance{L"2024", L"新账.xls"};
  EXPECT_TRUE(waitFor([&] { return listItems(app.processId(), w.list) == finance; }, 5000));
  clickTreeItem(app.processId(), w.tree, 1);
  const std::vector<std::wstring> tech{L"notes.md"};
  EXPECT_TRUE(waitFor([&] { return listItems(app.processId(), w.list) == tech; }, 5000));
}

void key(HWND target, WORD vk) {
  PostMessageW(target, WM_KEYDOWN, vk, 1);
  PostMessageW(target, WM_KEYUP, vk, 0xC0000001);
}

// The file list's keys go through the window's message loop as the user's
// would: Home, Enter into a folder, Backspace up, F5, F2 and a new name;
// a right-click opens the shell's menu.
TEST(WindowScenarios, FileListTakesTheShellsKeysAndMenu) {
  const std::wstring root = freshFolder(L"list_keys");
  const std::wstring day = root + L"\\share\\" + twoDigitDay();
  makeFolder(day + L"\\子文件夹");
  writeFile(day + L"\\子文件夹\\内.txt", "x");
  writeFile(day + L"\\a.txt", "a");
  writeFile(root + L"\\config.ini", workedExample(root + L"\\share"));
  const App app(root);
  HWND form = app.form();
  ASSERT_NE(form, nullptr);
  const Window w(form);
  const auto items = [&] { return listItems(app.processId(), w.list); };
  const auto shows = [&](std::vector<std::wstring> expected) {
    return waitFor([&] { return items() == expected; }, 5000);
  };
  ASSERT_TRUE(shows({L"子文件夹", L"a.txt"}));
  // The keys a user types go to the active window's focused control.
  SetForegroundWindow(form);
  SetFocus(w.list);

  key(w.list, VK_HOME);
  key(w.list, VK_RETURN);
  EXPECT_TRUE(shows({L"内.txt"})) << "Enter did not open the folder";
  key(w.list, VK_BACK);
  EXPECT_TRUE(shows({L"子文件夹", L"a.txt"})) << "Backspace did not go up";

  writeFile(day + L"\\b.txt", "b");
  settle(w.memo);
  EXPECT_EQ(items().size(), 2u) << "the list read the folder without being asked";
  key(w.list, VK_F5);
  EXPECT_TRUE(shows({L"子文件夹", L"a.txt", L"b.txt"})) << "F5 did not read the folder again";

  // The last row, a name the shell takes, then one it refuses.
  key(w.list, VK_END);
  key(w.list, VK_F2);
  HWND editor = nullptr;
  ASSERT_TRUE(waitFor([&] { return (editor = find(w.list, L"Edit")) != nullptr; }, 5000));
  SendMessageW(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"c.txt"));
  key(editor, VK_RETURN);
  EXPECT_TRUE(waitFor([&] { return exists(day + L"\\c.txt") && !exists(day + L"\\b.txt"); }, 5000));
  EXPECT_TRUE(shows({L"子文件夹", L"a.txt", L"c.txt"}));

  key(w.list, VK_F2);
  ASSERT_TRUE(waitFor([&] { return (editor = find(w.list, L"Edit")) != nullptr; }, 5000));
  SendMessageW(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"a.txt"));
  key(editor, VK_RETURN);
  HWND box = app.box(L"Tavrin", 5000);
  ASSERT_NE(box, nullptr) << "no error box for a refused name";
  std::vector<std::wstring> texts;
  for (HWND s : all(box, L"Static")) texts.push_back(text(s));
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"Rename to a.txt failed."), texts.end());
  PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  EXPECT_TRUE(exists(day + L"\\c.txt"));
  EXPECT_TRUE(shows({L"子文件夹", L"a.txt", L"c.txt"}));

  // A right-click on a row opens the shell's menu for it.
  rightClickListRow(app.processId(), w.list, 1);
  HWND menu = app.menu();
  EXPECT_NE(menu, nullptr) << "no context menu";
  if (menu != nullptr) PostMessageW(w.list, WM_CANCELMODE, 0, 0);
  EXPECT_TRUE(waitFor([&] { return app.menu(0) == nullptr; }, 5000));
}

// The log under the keyboard, with real key input: Tab from the folder list
// reaches it without selecting its text (the caret stays where it was), so a
// typed key replaces nothing; Tab and Shift+Tab then go on to the next and
// the previous control.
TEST(WindowScenarios, TabReachesTheLogWithoutSelectingItAndLeavesIt) {
  const std::wstring root = freshFolder(L"log_keys");
  const std::wstring base = root + L"\\share";
  makeFolder(base + L"\\" + twoDigitDay());
  makeFolder(base + L"\\财务部");
  writeFile(root + L"\\config.ini", workedExample(base));
  const App app(root);
  HWND form = app.form();
  ASSERT_NE(form, nullptr);
  const Window w(form);
  const std::wstring log = L"D:\\share\\财务部\\旧账.xls　日期：[2024-11-21]\r\nD:\\b.txt";
  SendMessageW(w.memo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(log.c_str()));
  const auto end = static_cast<DWORD>(log.size());
  SendMessageW(w.memo, EM_SETSEL, end, end);
  const auto focusIs = [&](HWND expected) {
    return waitFor([&] { return focusOf(form) == expected; }, 5000);
  };

  SetForegroundWindow(form);
  clickTreeItem(app.processId(), w.tree, 0);
  ASSERT_TRUE(focusIs(w.tree)) << "the click did not focus the folder list";
  pressKey(VK_TAB);
  ASSERT_TRUE(focusIs(w.memo)) << "Tab did not reach the log";
  EXPECT_EQ(selection(w.memo), std::make_pair(end, end)) << "Tab selected the log's text";
  pressKey('X');
  EXPECT_TRUE(waitFor([&] { return text(w.memo) == log + L"x"; }, 5000))
      << "the key replaced the log: " << utf8(text(w.memo));

  pressKey(VK_TAB);
  EXPECT_TRUE(focusIs(w.button1)) << "Tab stayed in the log";
  pressKey(VK_TAB, true);
  ASSERT_TRUE(focusIs(w.memo)) << "Shift+Tab did not come back to the log";
  EXPECT_EQ(selection(w.memo), std::make_pair(end + 1, end + 1)) << "the caret moved";
  pressKey(VK_TAB, true);
  EXPECT_TRUE(focusIs(w.tree)) << "Shift+Tab stayed in the log";
  EXPECT_EQ(text(w.memo), log + L"x") << "a Tab was typed into the log";
}

// Esc, as the keyboard gives it and as a key posted to the focused control,
// in every control the Tab key reaches: nothing closes, and a clean after it
// is logged.
TEST(WindowScenarios, EscapeClosesNothing) {
  const std::wstring root = freshFolder(L"escape");
  const std::wstring base = root + L"\\share";
  const std::wstring finance = base + L"\\财务部";
  makeFolder(base + L"\\" + twoDigitDay());
  writeFile(finance + L"\\旧账.xls", "old", 30);
  writeFile(root + L"\\config.ini", byLastWrite(base, L"财务部", 7));
  const App app(root);
  HWND form = app.form();
  ASSERT_NE(form, nullptr);
  const Window w(form);
  const std::vector<HWND> stops{w.button1, w.button2, w.edit1, w.picker,
                                w.button3, w.list,    w.tree,  w.memo};
  SetForegroundWindow(form);
  clickTreeItem(app.processId(), w.tree, 0);
  ASSERT_TRUE(waitFor([&] { return focusOf(form) == w.tree; }, 5000));
  std::vector<HWND> visited;
  // Every stop once (the radio group is one), back to the folder list.
  for (std::size_t i = 0; i <= stops.size(); ++i) {
    HWND focus = focusOf(form);
    visited.push_back(focus);
    PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageW(focus, WM_KEYUP, VK_ESCAPE, 0xC0010001);
    pressKey(VK_ESCAPE);
    // The Tab comes after the Esc and what its handling posted.
    pressKey(VK_TAB);
    waitFor([&] { return focusOf(form) != focus; }, 5000);
    ASSERT_TRUE(IsWindow(w.memo) && IsWindow(w.groupBox2))
        << "Esc at stop " << i << " (" << utf8(text(focus)) << ") destroyed the log";
    ASSERT_TRUE(IsWindowVisible(form) && app.running()) << "Esc at stop " << i << " closed";
  }
  for (HWND stop : stops)
    EXPECT_NE(std::find(visited.begin(), visited.end(), stop), visited.end())
        << utf8(text(stop)) << " was not reached";

  click(w.button2, w.memo);
  const std::vector<std::wstring> expected{finance + L"\\旧账.xls" + log_tags::kDateW +
                                           wide(localDateDaysAgo(30)) + L"]"};
  EXPECT_TRUE(waitFor([&] { return memoLines(w.memo) == expected; }, 10000))
      << memoLines(w.memo).size() << " lines in the log";
  EXPECT_FALSE(exists(finance + L"\\旧账.xls"));
}

// How many lines an edit control like the log shows for the text at a
// client width: a control of the driver's own, in the layout's font.
int wrappedLines(HWND memo, const std::wstring& text) {
  RECT outer{};
  GetWindowRect(memo, &outer);
  HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                              WS_POPUP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, 0, 0,
                              outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  LOGFONTW lf{};
  lf.lfHeight = -11;
  lf.lfCharSet = GB2312_CHARSET;
  lstrcpynW(lf.lfFaceName, L"MS Sans Serif", LF_FACESIZE);
  HFONT font = CreateFontIndirectW(&lf);
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageW(edit, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  const auto lines = static_cast<int>(SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
  DestroyWindow(edit);
  DeleteObject(font);
  return lines;
}

// The width of a line in the layout's font.
int lineWidth(const std::wstring& line) {
  HDC dc = GetDC(nullptr);
  LOGFONTW lf{};
  lf.lfHeight = -11;
  lf.lfCharSet = GB2312_CHARSET;
  lstrcpynW(lf.lfFaceName, L"MS Sans Serif", LF_FACESIZE);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

// The log wraps its lines at its width of the moment, as an edit control of
// that width would: resized wider and narrower around its longest line,
// logged or typed, and with lines logged, typed and pasted after it was
// widened.
TEST(WindowScenarios, ResizedLogWrapsAtItsNewWidth) {
  const std::wstring root = freshFolder(L"log_wrap");
  const std::wstring base = root + L"\\share";
  const std::wstring finance = base + L"\\财务部";
  makeFolder(base + L"\\" + twoDigitDay());
  writeFile(finance + L"\\a.txt", "old", 30);
  writeFile(root + L"\\config.ini", byLastWrite(base, L"财务部", 7));
  const App app(root);
  HWND form = app.form();
  ASSERT_NE(form, nullptr);
  const Window w(form);
  click(w.button2, w.memo);
  ASSERT_TRUE(waitFor([&] { return memoLines(w.memo).size() == 1; }, 10000));

  const auto logClient = [&] {
    RECT client{};
    GetClientRect(w.memo, &client);
    return static_cast<int>(client.right);
  };
  const auto widen = [&](int by) {
    RECT outer{};
    GetWindowRect(form, &outer);
    SetWindowPos(form, nullptr, 0, 0, outer.right - outer.left + by, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    settle(w.memo);
  };
  const auto wrapsAsAFreshEdit = [&](const std::string& step) {
    const int expected = wrappedLines(w.memo, text(w.memo));
    EXPECT_EQ(SendMessageW(w.memo, EM_GETLINECOUNT, 0, 0), expected) << step;
    return expected;
  };
  // Wider, a little narrower (still fits), narrower than the line, wider.
  const auto aroundTheLine = [&](const std::wstring& line) {
    int fitting = 0, wrapped = 0;
    for (const int room : {200, 60, -100, 150}) {
      widen(lineWidth(line) + room - logClient());
      (room > 0 ? fitting : wrapped) =
          wrapsAsAFreshEdit("room " + std::to_string(room) + " for " + utf8(line));
    }
    EXPECT_GT(wrapped, fitting) << "the line never wrapped";
  };
  // `repeated` as often as it takes for the line to be wider than `width`.
  const auto widerThan = [](int width, const std::wstring& before, wchar_t repeated,
                            const std::wstring& after) {
    std::wstring middle;
    while (lineWidth(before + middle + after) <= width) middle += repeated;
    return middle;
  };

  // A line logged after the log was widened, wider than the log was.
  const int narrow = logClient();
  widen(300);
  const std::wstring date = log_tags::kDateW + wide(localDateDaysAgo(30)) + L"]";
  const std::wstring name =
      widerThan(narrow + 150, finance + L"\\", L'长', L".txt" + date) + L".txt";
  writeFile(finance + L"\\" + name, "old", 30);
  click(w.button2, w.memo);
  ASSERT_TRUE(waitFor([&] { return memoLines(w.memo).size() == 2; }, 10000));
  const std::wstring logged = memoLines(w.memo).back();
  ASSERT_EQ(logged, finance + L"\\" + name + date);
  wrapsAsAFreshEdit("a line logged after the log was widened");
  aroundTheLine(logged);

  // Typed after the log was widened, wider than it was.
  const int before = logClient();
  widen(300);
  const auto end = static_cast<WPARAM>(text(w.memo).size());
  SendMessageW(w.memo, EM_SETSEL, end, end);
  const std::wstring note = widerThan(before + 150, L"", L'注', L"");
  for (wchar_t c : note) PostMessageW(w.memo, WM_CHAR, c, 1);
  settle(w.memo);
  ASSERT_EQ(memoLines(w.memo).back(), note);
  wrapsAsAFreshEdit("a note typed after the log was widened");
  aroundTheLine(note);

  // Two lines pasted after the log was widened, wider than it was.
  const int beforePaste = logClient();
  widen(300);
  const std::wstring pasted = widerThan(beforePaste + 150, L"", L'贴', L"");
  const std::wstring clip = L"\r\n" + pasted + L"\r\n" + pasted;
  ASSERT_TRUE(waitFor([] { return OpenClipboard(nullptr) != FALSE; }, 5000));
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (clip.size() + 1) * sizeof(wchar_t));
  std::copy(clip.c_str(), clip.c_str() + clip.size() + 1,
            static_cast<wchar_t*>(GlobalLock(memory)));
  GlobalUnlock(memory);
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
  const auto pasteAt = static_cast<WPARAM>(text(w.memo).size());
  SendMessageW(w.memo, EM_SETSEL, pasteAt, pasteAt);
  PostMessageW(w.memo, WM_PASTE, 0, 0);
  settle(w.memo);
  ASSERT_EQ(memoLines(w.memo).back(), pasted);
  wrapsAsAFreshEdit("lines pasted after the log was widened");
}

// The screen's density for the programs started while it lives (Wine reads
// it at a program's start); 96 dpi again afterwards.
class ScreenDensity {
 public:
  explicit ScreenDensity(DWORD dpi) { set(dpi); }
  ~ScreenDensity() { set(96); }
  ScreenDensity(const ScreenDensity&) = delete;
  ScreenDensity& operator=(const ScreenDensity&) = delete;

 private:
  static void set(DWORD dpi) {
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &dpi,
                    sizeof dpi);
  }
};

// At 144 dpi the 96-dpi layout is drawn half as large again, fonts and all.
TEST(WindowScenarios, LayoutScalesWithTheScreenDensity) {
  const std::wstring root = freshFolder(L"density");
  const std::wstring base = root + L"\\share";
  makeFolder(base + L"\\" + twoDigitDay());
  writeFile(root + L"\\config.ini", workedExample(base));
  const ScreenDensity density(144);
  const App app(root);
  HWND form = app.form();
  ASSERT_NE(form, nullptr);
  const Window w(form);
  const auto size = [](HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  };
  EXPECT_EQ(size(w.tree).cx, MulDiv(121, 144, 96));
  EXPECT_EQ(size(w.groupBox1).cx, MulDiv(185, 144, 96));
  EXPECT_EQ(size(w.groupBox2).cy, MulDiv(150, 144, 96));
  EXPECT_EQ(size(w.button2).cx, MulDiv(75, 144, 96));
  EXPECT_EQ(size(w.button2).cy, MulDiv(25, 144, 96));
}

// Regional settings of the user for the programs started while it lives
// (each name, value pair an override of the locale's own); what was there
// before again afterwards.
class RegionalOverrides {
 public:
  explicit RegionalOverrides(const std::vector<std::pair<std::wstring, std::wstring>>& values) {
    for (const auto& [name, value] : values) {
      wchar_t old[256] = L"";
      DWORD bytes = sizeof old;
      const bool had = RegGetValueW(HKEY_CURRENT_USER, kKey, name.c_str(), RRF_RT_REG_SZ, nullptr,
                                    old, &bytes) == ERROR_SUCCESS;
      saved_.push_back({name, had ? std::optional<std::wstring>(old) : std::nullopt});
      set(name, value);
    }
  }
  ~RegionalOverrides() {
    for (const auto& [name, old] : saved_) {
      if (old)
        set(name, *old);
      else
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, name.c_str());
    }
  }
  RegionalOverrides(const RegionalOverrides&) = delete;
  RegionalOverrides& operator=(const RegionalOverrides&) = delete;

 private:
  static constexpr const wchar_t* kKey = L"Control Panel\\International";
  static void set(const std::wstring& name, const std::wstring& value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, name.c_str(), REG_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

// How much room a caption has in its control, in the control's client
// pixels: a push button's frame, a radio button's circle and a group box's
// line ends take theirs.
RECT captionRoom(HWND control, const TEXTMETRICW& tm) {
  RECT r{};
  GetClientRect(control, &r);
  wchar_t cls[32] = L"";
  GetClassNameW(control, cls, 32);
  if (lstrcmpiW(cls, L"Button") != 0) return r;
  switch (GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) {
    case BS_GROUPBOX:
      InflateRect(&r, -tm.tmAveCharWidth, 0);
      r.bottom = r.top + tm.tmHeight;
      break;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      r.left += GetSystemMetrics(SM_CXMENUCHECK) + tm.tmAveCharWidth / 2;
      break;
    default:
      InflateRect(&r, -2 * GetSystemMetrics(SM_CXEDGE), -2 * GetSystemMetrics(SM_CYEDGE));
      break;
  }
  return r;
}

struct FitCase {
  const char* name;
  DWORD dpi;
  std::vector<std::pair<std::wstring, std::wstring>> regional;
};

class TextsFit : public ::testing::TestWithParam<FitCase> {};

// The font a control of the layout draws with at a density: the layout's
// face at its height scaled, in the code page's character set. (A font
// handle belongs to its process, and Wine answers no WM_GETFONT from
// another, so the driver makes the same font.)
HFONT layoutFont(DWORD dpi, int pixelHeight) {
  LOGFONTW lf{};
  lf.lfHeight = -MulDiv(pixelHeight, static_cast<int>(dpi), 96);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = GB2312_CHARSET;
  lstrcpynW(lf.lfFaceName, L"MS Sans Serif", LF_FACESIZE);
  return CreateFontIndirectW(&lf);
}

// The columns of a control's client area, as on the screen, that hold
// anything but the background: the first and the one after the last.
std::pair<int, int> inkColumns(HWND control) {
  RECT client{};
  GetClientRect(control, &client);
  POINT origin{0, 0};
  ClientToScreen(control, &origin);
  const int width = client.right, height = client.bottom;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  const DWORD background = pixels.empty() ? 0 : pixels[0];
  int first = width, last = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(x)] != background) {
        first = std::min(first, x);
        last = std::max(last, x + 1);
      }
  return {first, last};
}

// Every caption of the window, measured on one line in the font its control
// draws with, fits its control's client area. The clock, whose label
// condenses its font to fit, is one line whose ink ends inside the label,
// neither cut at its right edge nor wrapped out of sight.
TEST_P(TextsFit, EveryCaptionFitsItsControl) {
  const FitCase& c = GetParam();
  const std::wstring root = freshFolder(std::wstring(L"fit_") + wide(c.name));
  const std::wstring base = root + L"\\share";
  makeFolder(base + L"\\" + twoDigitDay());
  writeFile(root + L"\\config.ini", workedExample(base));
  const ScreenDensity density(c.dpi);
  const RegionalOverrides regional(c.regional);
  const App app(root);
  HWND form = app.form();
  ASSERT_NE(form, nullptr);
  const Window w(form);
  HWND clock = w.label1();
  ASSERT_NE(clock, nullptr);
  ASSERT_TRUE(waitFor([&] { return text(clock) != L"Label1"; }, 5000));
  EXPECT_EQ(GetWindowLongW(clock, GWL_STYLE) & SS_TYPEMASK, SS_LEFTNOWORDWRAP)
      << "the clock may wrap";

  std::vector<HWND> controls = all(form, L"Static");
  for (HWND b : all(form, L"Button")) controls.push_back(b);
  ASSERT_GE(controls.size(), 10u);
  HDC dc = GetDC(nullptr);
  HFONT plain = layoutFont(c.dpi, 11);
  HFONT big = layoutFont(c.dpi, 19);
  for (HWND control : controls) {
    const std::wstring caption = text(control);
    if (caption.empty()) continue;
    HGDIOBJ old = SelectObject(dc, control == clock ? big : plain);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    RECT drawn{0, 0, 0, 0};
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &drawn,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    const RECT room = captionRoom(control, tm);
    if (control != clock) {
      EXPECT_LE(drawn.right, room.right - room.left)
          << utf8(caption) << " is wider than its control at " << c.dpi << " dpi";
    }
    EXPECT_LE(drawn.bottom, room.bottom - room.top)
        << utf8(caption) << " is taller than its control at " << c.dpi << " dpi";
  }
  DeleteObject(plain);
  DeleteObject(big);
  ReleaseDC(nullptr, dc);

  // On the screen: the window at the top left, so that the clock is there.
  SetWindowPos(form, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
  SetForegroundWindow(form);
  RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  settle(w.memo);
  RECT client{};
  GetClientRect(clock, &client);
  POINT corner{client.right, client.bottom};
  ClientToScreen(clock, &corner);
  if (corner.x > GetSystemMetrics(SM_CXSCREEN) || corner.y > GetSystemMetrics(SM_CYSCREEN)) {
    GTEST_SKIP() << "the clock is off this screen at " << c.dpi << " dpi";
  }
  const auto [first, last] = inkColumns(clock);
  EXPECT_LT(first, last) << "the clock shows nothing";
  EXPECT_LT(last, client.right) << "the clock's text is cut at its right edge: "
                                << utf8(text(clock));
}

INSTANTIATE_TEST_SUITE_P(Densities, TextsFit,
                         ::testing::Values(FitCase{"Dpi96", 96, {}}, FitCase{"Dpi120", 120, {}},
                                           FitCase{"Dpi144", 144, {}}, FitCase{"Dpi192", 192, {}},
                                           // A long month name, a four-digit year and a designator,
                                           // at the densities where room is shortest.
                                           FitCase{"LongForm120",
                                                   120,
                                                   {{L"sShortDate", L"yyyy'年'MMMM d'日'"},
                                                    {L"sTimeFormat", L"tt hh:mm:ss"},
                                                    {L"s1159", L"上午时间"},
                                                    {L"s2359", L"下午时间"}}},
                                           FitCase{"LongForm192",
                                                   192,
                                                   {{L"sShortDate", L"MMMM dd, yyyy"},
                                                    {L"sTimeFormat", L"hh:mm:ss tt"},
                                                    {L"s1159", L"A.M."},
                                                    {L"s2359", L"P.M."}}}),
                         table_rows::RowName());

// Started inside the scheduled minute, Tavrin cleans before its window
// shows; the schedule stays disarmed.
TEST(WindowScenarios, StartInsideTheScheduledMinuteCleansFirst) {
  const std::wstring root = freshFolder(L"startup_check");
  const std::wstring base = root + L"\\share";
  const std::wstring finance = base + L"\\财务部";
  makeFolder(base + L"\\" + twoDigitDay());
  writeFile(finance + L"\\旧账.xls", "old", 30);
  writeFile(finance + L"\\新账.xls", "new", 1);
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Far enough from the next minute for the program to start inside this one.
  if (now.wSecond > 55) {
    Sleep((61 - now.wSecond) * 1000);
    GetLocalTime(&now);
  }
  wchar_t at[8];
  wsprintfW(at, L"%u:%02u", now.wHour, now.wMinute);
  writeFile(root + L"\\config.ini", byLastWrite(base, L"财务部", 7, at));
  const App app(root);
  HWND form = app.form();
  ASSERT_NE(form, nullptr);
  const Window w(form);
  // Visible only after the pass: its line is there at once.
  EXPECT_FALSE(exists(finance + L"\\旧账.xls"));
  EXPECT_TRUE(exists(finance + L"\\新账.xls"));
  const std::vector<std::wstring> expected{finance + L"\\旧账.xls" + log_tags::kDateW +
                                           wide(localDateDaysAgo(30)) + L"]"};
  EXPECT_EQ(memoLines(w.memo), expected);
  EXPECT_EQ(text(w.button3), L"定时删除");
  EXPECT_TRUE(enabled(w.button2));
}

// "删除当前" cleans the folder chosen in the folder list, all of it, even
// after the file list went into one of its subfolders; the list is not read
// again.
TEST(WindowScenarios, CleanCurrentCleansTheChosenFolder) {
  const std::wstring root = freshFolder(L"clean_current");
  const std::wstring base = root + L"\\share";
  const std::wstring finance = base + L"\\财务部";
  const std::wstring tech = base + L"\\技术部";
  makeFolder(base + L"\\" + twoDigitDay());
  makeFolder(finance + L"\\sub");
  writeFile(finance + L"\\旧账.xls", "old", 30);
  writeFile(finance + L"\\sub\\x.txt", "", 0);
  writeFile(finance + L"\\sub\\旧.txt", "old", 30);
  writeFile(tech + L"\\build.log", "old", 20);
  writeFile(root + L"\\config.ini", byLastWrite(base, L"财务部, 技术部", 7));
  const App app(root);
  HWND form = app.form();
  ASSERT_NE(form, nullptr);
  const Window w(form);
  const auto items = [&] { return listItems(app.processId(), w.list); };
  clickTreeItem(app.processId(), w.tree, 0);
  ASSERT_TRUE(waitFor([&] { return items().size() == 2; }, 5000));
  // Into "sub" (folders come first).
  SetForegroundWindow(form);
  SetFocus(w.list);
  key(w.list, VK_HOME);
  key(w.list, VK_RETURN);
  ASSERT_TRUE(waitFor(
      [&] {
        const auto shown = items();
        return std::find(shown.begin(), shown.end(), L"x.txt") != shown.end();
      },
      5000));

  click(w.button1, w.memo);
  ASSERT_TRUE(waitFor([&] { return memoLines(w.memo).size() == 2; }, 10000))
      << memoLines(w.memo).size() << " lines in the log";
  EXPECT_FALSE(exists(finance + L"\\旧账.xls"));
  EXPECT_FALSE(exists(finance + L"\\sub\\旧.txt"));
  EXPECT_TRUE(exists(finance + L"\\sub\\x.txt"));
  EXPECT_TRUE(exists(tech + L"\\build.log")) << "a folder not chosen was cleaned";
  EXPECT_EQ(memoLines(w.memo).size(), 2u);
  EXPECT_EQ(items().size(), 2u) << "the file list was read again";
}

// A tree of `files` old files in folders of 500 below the six folders of
// the returned config.ini.
std::string bigTree(const std::wstring& base, int files) {
  const wchar_t* const names[] = {L"财务部", L"技术部", L"市场部", L"人事部", L"行政部", L"temp"};
  makeFolder(base + L"\\" + twoDigitDay());
  for (int i = 0; i < files; ++i) {
    const int sub = i / 500;
    const std::wstring folder = base + L"\\" + names[sub % 6] + L"\\" + std::to_wstring(sub / 6);
    writeFile(folder + L"\\文件" + std::to_wstring(i) + L".txt", "x", 30);
  }
  return byLastWrite(base, L"财务部,技术部,市场部,人事部,行政部,temp", 7);
}

int memoLineCount(HWND memo) {
  DWORD_PTR lines = 0;
  SendMessageTimeoutW(memo, EM_GETLINECOUNT, 0, 0, SMTO_NORMAL, 10000, &lines);
  return static_cast<int>(lines) - 1;  // the last line break leaves an empty line
}

// A big clean in the window: asked every 100 ms (WM_NULL), the window answers
// every time, and the log gets every line. The worst answer is printed, not
// checked: the bench (tavrin_window_clean_bench) measures it.
TEST(WindowScenarios, BigCleanAnswersThroughoutAndLogsEveryLine) {
  constexpr int kFiles = 6000;
  const std::wstring root = freshFolder(L"big_clean");
  writeFile(root + L"\\config.ini", bigTree(root + L"\\share", kFiles));
  const App app(root);
  HWND form = app.form();
  ASSERT_NE(form, nullptr);
  const Window w(form);
  PostMessageW(w.button2, BM_CLICK, 0, 0);
  int answered = 0, unanswered = 0;
  ULONGLONG worst = 0;
  const ULONGLONG end = GetTickCount64() + 100000;
  while (memoLineCount(w.memo) < kFiles && GetTickCount64() < end) {
    const ULONGLONG sent = GetTickCount64();
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) != 0)
      ++answered;
    else
      ++unanswered;
    worst = std::max(worst, GetTickCount64() - sent);
    Sleep(100);
  }
  std::printf("%d answers, worst %llu ms\n", answered, worst);
  EXPECT_EQ(memoLineCount(w.memo), kFiles) << "every line in the log";
  EXPECT_GT(answered, 0);
  EXPECT_EQ(unanswered, 0) << "the window did not answer within 5 s";
  EXPECT_FALSE(exists(root + L"\\share\\财务部\\0\\文件0.txt"));
}

// A close asked during a clean is taken at once and shows it: the window
// takes no input and its caption says it closes when the clean is over; then
// it closes, and the program ends.
TEST(WindowScenarios, CloseDuringACleanShowsItWaitsAndClosesAfter) {
  constexpr int kFiles = 3000;
  const std::wstring root = freshFolder(L"close_in_clean");
  writeFile(root + L"\\config.ini", bigTree(root + L"\\share", kFiles));
  const App app(root);
  HWND form = app.form();
  ASSERT_NE(form, nullptr);
  const Window w(form);
  ASSERT_TRUE(enabled(form));
  PostMessageW(w.button2, BM_CLICK, 0, 0);
  // Once the clean has deleted something, well before its end.
  const std::wstring first = root + L"\\share\\财务部\\0\\文件0.txt";
  ASSERT_TRUE(waitFor([&] { return !exists(first); }, 20000));
  PostMessageW(form, WM_CLOSE, 0, 0);
  bool shown = false;
  int linesWhenShown = 0;
  ASSERT_TRUE(waitFor(
      [&] {
        shown = !enabled(form) && text(form) == L"Tavrin（删除结束后关闭）";
        if (shown) linesWhenShown = memoLineCount(w.memo);
        return shown || !IsWindow(form);
      },
      20000));
  EXPECT_TRUE(shown) << "the close was not shown before the window closed";
  EXPECT_LT(linesWhenShown, kFiles) << "shown only once the clean was over";
  EXPECT_TRUE(waitFor([&] { return !app.running(); }, 60000))
      << "the program did not end after the clean";
  EXPECT_FALSE(exists(root + L"\\share\\temp\\0\\文件" + std::to_wstring(kFiles - 1) + L".txt"));
}

// Started as a shortcut set to run minimised starts it: the window stays
// hidden until the first restore.
TEST(WindowScenarios, MinimisedStartShowsTheWindowAtTheFirstRestore) {
  const std::wstring root = freshFolder(L"minimised");
  const std::wstring base = root + L"\\share";
  makeFolder(base + L"\\" + twoDigitDay());
  writeFile(root + L"\\config.ini", workedExample(base));
  const App app(root, L"Tavrin.exe", SW_SHOWMINNOACTIVE);
  HWND hidden = app.form(false);
  ASSERT_NE(hidden, nullptr);
  HWND application = app.applicationWindow();
  ASSERT_NE(application, nullptr);
  EXPECT_TRUE(waitFor([&] { return IsIconic(application) != FALSE; }, 5000));
  EXPECT_FALSE(IsWindowVisible(hidden));

  PostMessageW(application, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_NE(app.form(true, 5000), nullptr) << "the window did not show at the restore";
}

}  // namespace
