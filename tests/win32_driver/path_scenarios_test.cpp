// Tavrin.exe under Wine with its base directory spelled every way a user
// writes one: the file list shows the day folder and the clean cleans, or a
// box says why the list cannot show it.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/table_rows.h"
#include "tests/win32_driver/driver.h"

using namespace driver;

namespace {

constexpr const wchar_t* kTooLong = L"系统外壳只显示 259 个字符以内的路径";

// Paths in the test's own calls carry the prefix, so that long ones work.
std::wstring extended(const std::wstring& path) {
  return L"\\\\?\\" + path;
}

// Steps that take the path past what the shell takes.
std::wstring deepSteps() {
  std::wstring steps;
  for (int i = 0; i < 12; ++i) steps += L"\\第" + std::to_wstring(10 + i) + L"层文件夹abcdefghij";
  return steps;
}

// The texts of a box's static controls, the message among them.
std::vector<std::wstring> boxTexts(HWND box) {
  std::vector<std::wstring> texts;
  for (HWND s : all(box, L"Static")) texts.push_back(text(s));
  return texts;
}

bool holds(const std::vector<std::wstring>& texts, const std::wstring& part) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::wstring& t) { return t.find(part) != std::wstring::npos; });
}

struct BaseSpelling {
  const char* name;
  bool deep;  // the base is deeper than the shell takes
  std::wstring (*spell)(const std::wstring& base);
};

using table_rows::operator<<;

class BaseSpellings : public ::testing::TestWithParam<BaseSpelling> {};

// The file list shows the day folder below the base directory however it is
// spelled, or says it cannot; "删除全部" cleans below it all the same.
TEST_P(BaseSpellings, OneRuleForTheCleanAndTheFileList) {
  const BaseSpelling& c = GetParam();
  const std::wstring root = freshFolder(L"paths_" + wide(c.name));
  const std::wstring base = root + L"\\share" + (c.deep ? deepSteps() : L"");
  const std::wstring day = base + L"\\" + twoDigitDay();
  const std::wstring old = base + L"\\temp\\旧.log";
  writeFile(extended(day + L"\\报告.txt"), "new");
  writeFile(extended(old), "old", 30);
  writeFile(root + L"\\config.ini",
            ansi(L"[config]\r\ndir = " + c.spell(base) +
                 L"\r\ndirs = temp\r\ndeltype = 1\r\ndelday = 7\r\ndeltime = 3:00\r\n"));

  const App app(root);
  if (c.deep) {
    HWND box = app.box(L"Tavrin");
    ASSERT_NE(box, nullptr) << "no box for a folder the shell cannot show";
    const std::vector<std::wstring> texts = boxTexts(box);
    EXPECT_TRUE(holds(texts, L"文件列表无法显示 \"") && holds(texts, kTooLong))
        << utf8(texts.empty() ? L"" : texts.back());
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  }
  HWND form = app.form();
  ASSERT_NE(form, nullptr) << "no window: a box is open";
  HWND list = find(form, L"SysListView32");
  if (!c.deep) {
    EXPECT_TRUE(waitFor(
        [&] { return listItems(app.processId(), list) == std::vector<std::wstring>{L"报告.txt"}; },
        5000))
        << "the day folder is not on show";
  }
  HWND memo = find(find(form, L"Button", L"GroupBox2"), L"Edit");
  click(find(form, L"Button", L"删除全部"), memo);
  EXPECT_TRUE(waitFor([&] { return !exists(extended(old)); }, 10000)) << "not cleaned";
  EXPECT_TRUE(exists(extended(day + L"\\报告.txt")));
  EXPECT_EQ(app.box(L"Tavrin", 500), nullptr) << "a box after the clean";
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, BaseSpellings,
    ::testing::Values(BaseSpelling{"ForwardSlashes", false,
                                   [](const std::wstring& base) {
                                     std::wstring s = base;
                                     std::replace(s.begin(), s.end(), L'\\', L'/');
                                     return s;
                                   }},
                      BaseSpelling{"ExtendedPrefix", false,
                                   [](const std::wstring& base) { return L"\\\\?\\" + base; }},
                      BaseSpelling{"DevicePrefix", false,
                                   [](const std::wstring& base) { return L"\\\\.\\" + base; }},
                      BaseSpelling{"TrailingSeparators", false,
                                   [](const std::wstring& base) { return base + L"\\\\"; }},
                      BaseSpelling{"Deep", true, [](const std::wstring& base) { return base; }},
                      BaseSpelling{"DeepExtended", true,
                                   [](const std::wstring& base) { return L"\\\\?\\" + base; }}),
    table_rows::RowName());

// A folder in the list whose path is too long for the shell: Enter on it
// says so, and the list stays where it was.
TEST(PathScenarios, OpeningAFolderTooLongForTheShellSaysSo) {
  const std::wstring root = freshFolder(L"paths_open_deep");
  const std::wstring day = root + L"\\share\\" + twoDigitDay();
  std::wstring name = L"很长的文件夹名";
  while (day.size() + 1 + name.size() < 300) name += L"0123456789";
  makeFolder(extended(day + L"\\" + name));
  writeFile(root + L"\\config.ini",
            ansi(L"[config]\r\ndir = " + root +
                 L"\\share\r\ndirs = temp\r\ndeltype = 1\r\ndelday = 7\r\ndeltime = 3:00\r\n"));
  const App app(root);
  HWND form = app.form();
  ASSERT_NE(form, nullptr);
  HWND list = find(form, L"SysListView32");
  HWND memo = find(find(form, L"Button", L"GroupBox2"), L"Edit");
  ASSERT_TRUE(waitFor(
      [&] { return listItems(app.processId(), list) == std::vector<std::wstring>{name}; }, 5000))
      << "the long folder is not listed";
  SetForegroundWindow(form);
  clickListRow(app.processId(), list, 0);
  settle(memo);
  pressKeys({VK_RETURN});
  HWND box = app.box(L"Tavrin", 5000);
  ASSERT_NE(box, nullptr) << "Enter did nothing";
  const std::vector<std::wstring> texts = boxTexts(box);
  EXPECT_TRUE(holds(texts, name) && holds(texts, kTooLong))
      << utf8(texts.empty() ? L"" : texts.back());
  PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  EXPECT_TRUE(waitFor([&] { return !IsWindow(box); }, 5000));
  EXPECT_EQ(listItems(app.processId(), list), std::vector<std::wstring>{name});
}

}  // namespace
