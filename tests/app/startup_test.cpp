// Start-up on the real window, offscreen, from real config.ini files.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QWidget>
#include <filesystem>
#include <fstream>

#include "platform/fs/path.h"
#include "tests/support/form_harness.h"
#include "tests/support/table_rows.h"

// Runs the form's start-up on settings files that each test writes itself, then compares the
// controls, the folder state and the message boxes the harness recorded. The order matters: a test
// makes the harness, writes the file and any folders into place, and only then calls create(),
// because start-up reads them there. Two table-driven suites cover relative base directories and
// the state left behind by each failing step. The Window tests write no settings file and look at
// layout, tab order and accessible names. PrintTo lets gtest show a TRect as four numbers when a
// comparison fails.
void PrintTo(const TRect& r, std::ostream* os) {
  *os << "{" << r.left << ", " << r.top << ", " << r.width << ", " << r.height << "}";
}

namespace {

namespace fs = std::filesystem;

// 5 March 2024: the day folder is "05".
const TDateTime kNow = EncodeDateTime({2024, 3, 5, 10, 0, 0, 0});

// Holds a harness whose clock stands at kNow. The form does not exist until harness.create() is
// called, so a test can first write a config.ini that names the harness's own folder.
struct Started {
  explicit Started(std::optional<std::string> config) : harness(std::move(config), kNow) {}
  FormHarness harness;
  TForm1& form() { return harness.form(); }
  // Gives the path only. A test that needs the folder on disk must create it.
  std::string base() const { return (harness.dir() / "base").string(); }
};

// The lines made here end in CR LF while the callers' rest uses LF, so one file carries both line
// ends. The blanks around "=" are trimmed by the reader.
std::string configWith(const std::string& dir, const std::string& rest) {
  return "[config]\r\ndir = " + dir + "\r\n" + rest;
}

// Entries come in index order, and an empty text is kept, so the result can be compared directly
// with the list of folder names.
std::vector<std::string> treeEntries(TForm1& form) {
  std::vector<std::string> texts;
  for (int i = 0; i < form.TreeView1.Items().Count(); ++i)
    texts.push_back(form.TreeView1.Items()[i]->Text());
  return texts;
}

TEST(Startup, WorkedExampleFillsEveryControl) {
  Started s(std::nullopt);
  const std::string base = (s.harness.dir() / "share" / "daily").string();
  // The day folder must exist before create(), or start-up ends with the "Error setting path" box.
  fs::create_directories(fs::path(base) / "05");
  std::ofstream(s.harness.dir() / "config.ini")
      << "[config]\ndir = " << base << "\ndirs = 财务部, 技术部 \"市场 部\",,temp\ndeltype = 0\n"
      << "delday = 7\ndeltime = 18:30\n";
  s.harness.create();

  EXPECT_TRUE(s.harness.boxes.empty());
  const auto& folders = s.form().state().folders;
  EXPECT_EQ(folders.BaseDir, base + kPathDelimiter);
  // The line splits at commas and at the blank after 技术部. The quotes keep the blank inside 市场 部,
  // and the two commas in a row enclose an empty name, which counts as a folder name too: five in
  // all.
  const std::vector<std::string> names{"财务部", "技术部", "市场 部", "", "temp"};
  EXPECT_EQ(folders.FolderNames, names);
  EXPECT_EQ(folders.FolderCount, 5);
  EXPECT_EQ(treeEntries(s.form()), names);
  EXPECT_EQ(s.form().RadioGroup1.ItemIndex(), 0);
  EXPECT_EQ(s.form().Edit1.Text(), "7");
  // The picker holds the bare time, a fraction of a day with no date part: 18:30 is 18.5 / 24,
  // about 0.7708.
  EXPECT_DOUBLE_EQ(s.form().DateTimePicker1.DateTime(), EncodeTime(18, 30, 0, 0));
  EXPECT_EQ(s.form().ShellListView1.Root(), base + kPathDelimiter + "05");
}

// "<base>" and "<base>/" must both end as "<base>/": the delimiter is added when it is absent and
// not doubled when it is there.
TEST(Startup, BaseDirWithOrWithoutFinalDelimiterIsTheSame) {
  for (const std::string suffix : {"", "/"}) {
    Started s(std::nullopt);
    fs::create_directories(fs::path(s.base()) / "05");
    std::ofstream(s.harness.dir() / "config.ini")
        << configWith(s.base() + suffix, "deltype=1\ndeltime=8\n");
    s.harness.create();
    EXPECT_EQ(s.form().state().folders.BaseDir, s.base() + "/") << "suffix '" << suffix << "'";
  }
}

struct RelativeBase {
  const char* name;
  const char* settingsFile;  // below the harness's folder; "" for config.ini beside the program
  const char* dir;
  // Written with its final "/", because the state's BaseDir carries one.
  const char* base;  // below the harness's folder
};

class RelativeBaseDirs : public ::testing::TestWithParam<RelativeBase> {};

// A relative base directory lies beside the settings file, wherever the
// program was started from: the folders, the file list and every clean take
// that one.
TEST_P(RelativeBaseDirs, AreTakenFromTheSettingsFilesFolder) {
  const RelativeBase& c = GetParam();
  // An empty settingsFile means the harness is given no path, and config.ini beside the program is
  // used.
  const bool given = *c.settingsFile != '\0';
  TempDir files{"tavrin-settings-"};
  const fs::path settings = files.path() / (given ? c.settingsFile : "unused");
  FormHarness harness(std::nullopt, kNow, nullptr, given ? settings.string() : std::string());
  const fs::path at = given ? settings : harness.dir() / "config.ini";
  // The folder the expected base is relative to. For "etc/my.ini" with dir "daily" the base is
  // files/etc/daily/, so the "etc" comes from the settings file's place and not from dir.
  const fs::path root = given ? files.path() : harness.dir();
  fs::create_directories(at.parent_path());
  fs::create_directories(root / c.base / "05");
  std::ofstream(at) << configWith(c.dir, "dirs=a\ndeltype=1\ndelday=3\ndeltime=8\n");
  harness.create();

  // gtest builds the message only when the expectation fails, so boxes[0] is not read from an
  // empty list.
  EXPECT_TRUE(harness.boxes.empty()) << harness.boxes[0].text;
  const std::string base = (root / c.base).string();
  EXPECT_EQ(harness.form().state().folders.BaseDir, base);
  EXPECT_EQ(harness.form().ShellListView1.Root(), base + "05");
}

// "./share/" and "." must leave no dot in the result: the first gives the same base as "share",
// the second the folder of my.ini itself.
INSTANTIATE_TEST_SUITE_P(
    Spellings, RelativeBaseDirs,
    ::testing::Values(RelativeBase{"BesideTheProgram", "", "share", "share/"},
                      RelativeBase{"DotFirst", "", "./share/", "share/"},
                      RelativeBase{"GivenFile", "etc/my.ini", "daily", "etc/daily/"},
                      RelativeBase{"GivenFilesOwnFolder", "etc/my.ini", ".", "etc/"}),
    table_rows::RowName());

// What every failing step leaves: the box, then the window with what was set
// up until then.
struct StartupFailure {
  const char* name;
  // {base} stands for an existing base folder; "<folder>" makes config.ini a folder.
  std::optional<std::string> config;
  // The box of the failing step, with the placeholders that expand() fills in.
  std::string boxText;
  // -1 means that no radio button is selected, the state before "deltype" has been applied.
  int itemIndex;
  std::string edit;
  // When true the picker must show 8:00, otherwise it must still have its initial date,
  // 2010-11-23.
  bool pickerSet;
  // When true both configured folders are in the tree. When false BaseDir must also have no
  // delimiter appended.
  bool treeFilled;
  const char* firstBox = nullptr;  // a box before the one of the failing step
};

using table_rows::operator<<;

class StartupFailures : public ::testing::TestWithParam<StartupFailure> {};

// {base} is the base folder, {ini} the settings file, {at} the offset of the
// first 0xFF byte in the file.
std::string expand(std::string text, const std::string& base, const std::string& ini = "",
                   const std::string& file = "") {
  // Replaces until nothing is found, searching from the start each time, so a replacement must not
  // contain its own placeholder or the loop would not end.
  const auto replace = [&](std::string_view from, const std::string& to) {
    for (std::size_t at; (at = text.find(from)) != std::string::npos;)
      text.replace(at, from.size(), to);
  };
  replace("{base}", base);
  replace("{ini}", ini);
  // Without an 0xFF byte this is the number of npos, which does no harm as long as the text has no
  // {at}.
  replace("{at}", std::to_string(file.find('\xFF')));
  return text;
}

TEST_P(StartupFailures, ShowOneBoxAndKeepWhatWasSetUp) {
  const StartupFailure& c = GetParam();
  Started s(std::nullopt);
  // Only the base is made, without "05" below it, so even the row whose settings are all good ends
  // in a box.
  fs::create_directories(s.base());
  const std::string ini = (s.harness.dir() / "config.ini").string();
  // {base} is filled in before the offset of the 0xFF byte is taken, since the length of the path
  // moves that byte.
  const std::string file = c.config ? expand(*c.config, s.base()) : "";
  if (c.config == "<folder>")
    fs::create_directory(ini);
  else if (c.config)
    std::ofstream(ini, std::ios::binary) << file;
  s.harness.create();

  std::vector<std::string> texts;
  if (c.firstBox != nullptr) texts.push_back(expand(c.firstBox, s.base(), ini, file));
  texts.push_back(expand(c.boxText, s.base(), ini, file));
  // Must be an ASSERT: the loop below indexes boxes by the number of expected texts.
  ASSERT_EQ(s.harness.boxes.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(s.harness.boxes[i].caption, "Tavrin");
    EXPECT_EQ(s.harness.boxes[i].text, texts[i]);
  }
  EXPECT_EQ(s.form().RadioGroup1.ItemIndex(), c.itemIndex);
  EXPECT_EQ(s.form().Edit1.Text(), c.edit);
  if (c.pickerSet)
    EXPECT_DOUBLE_EQ(s.form().DateTimePicker1.DateTime(), EncodeTime(8, 0, 0, 0));
  else
    EXPECT_EQ(FormatIsoDate(s.form().DateTimePicker1.DateTime()), "2010-11-23");
  EXPECT_EQ(s.form().TreeView1.Items().Count(), c.treeFilled ? 2 : 0);
  EXPECT_EQ(s.form().state().folders.FolderCount, c.treeFilled ? 2 : 0);
  // The file list never got a day folder.
  EXPECT_EQ(s.form().ShellListView1.Root(), "rfDesktop");
  if (!c.treeFilled) {
    // An empty base must stay empty. With a delimiter appended it would be "/", the root.
    const std::string& base = s.form().state().folders.BaseDir;
    EXPECT_TRUE(base.empty() || base.back() != kPathDelimiter) << "no delimiter appended";
  }
}

// The rows show the order of the steps. All keys are read before any control is set, so a bad byte
// in "delday" leaves the index at -1 although "deltype" is good. "deltype=abc" fails before Edit1
// is filled, while "deltime=25:00" fails after the index and Edit1 are set. An integer outside the
// two choices raises nothing: 7 selects index 1 and -5 selects none. An empty base fails after the
// picker, and the day folder comes last, with the tree already filled.
INSTANTIATE_TEST_SUITE_P(
    Steps, StartupFailures,
    ::testing::Values(
        // The file's absence is named first; the empty "deltype" then fails as
        // without a file name.
        StartupFailure{"NoSettingsFile", std::nullopt, "'' is not a valid integer value.", -1, "",
                       false, false, "找不到设置文件：{ini}."},
        StartupFailure{"SettingsFileIsAFolder", "<folder>", "'' is not a valid integer value.", -1,
                       "", false, false, "无法读取设置文件：{ini}（是文件夹，不是普通文件）."},
        // A byte no rule decodes stops start-up at its key, so no folder name
        // is made of it.
        StartupFailure{"DirsUndecodable",
                       "[config]\ndir={base}\ndirs=a,\xFF\ndeltype=1\ndelday=3\ndeltime=8\n",
                       "设置文件 {ini} 中 \"dirs\" 的值含有无法解码的字节 0xFF（文件偏移 {at}）.",
                       -1, "", false, false},
        StartupFailure{"DirUndecodable",
                       "[config]\ndir={base}\xFF\ndirs=a,b\ndeltype=1\ndelday=3\ndeltime=8\n",
                       "设置文件 {ini} 中 \"dir\" 的值含有无法解码的字节 0xFF（文件偏移 {at}）.",
                       -1, "", false, false},
        StartupFailure{"DeldayUndecodable",
                       "[config]\ndir={base}\ndirs=a,b\ndeltype=1\ndelday=3\xFF\ndeltime=8\n",
                       "设置文件 {ini} 中 \"delday\" 的值含有无法解码的字节 0xFF（文件偏移 {at}）.",
                       -1, "", false, false},
        // Cut at the reader's limit, the base would be the root.
        StartupFailure{"DirPastTheCut",
                       "[config]\ndir=" + std::string(2100, '/') +
                           "{base}\ndirs=a,b\ndeltype=1\ndelday=3\ndeltime=8\n",
                       "设置文件 {ini} 中 \"dir\" 的值长于 2047 个字符，不能使用.", -1, "", false,
                       false},
        StartupFailure{"DirsPastTheCut",
                       "[config]\ndir={base}\ndirs=a," + std::string(2100, 'b') +
                           "\ndeltype=1\ndelday=3\ndeltime=8\n",
                       "设置文件 {ini} 中 \"dirs\" 的值长于 2047 个字符，不能使用.", -1, "", false,
                       false},
        StartupFailure{"DeltypeNoInteger",
                       "[config]\ndir={base}\ndirs=a,b\ndeltype=abc\ndelday=3\ndeltime=8\n",
                       "'abc' is not a valid integer value.", -1, "", false, false},
        StartupFailure{"DeltimeNoTime",
                       "[config]\ndir={base}\ndirs=a,b\ndeltype=7\ndelday=3\ndeltime=25:00\n",
                       "'25:00' is not a valid time.", 1, "3", false, false},
        StartupFailure{"DeltimeEmpty", "[config]\ndir={base}\ndirs=a,b\ndeltype=-5\ndelday= x \n",
                       "'' is not a valid time.", -1, "x", false, false},
        StartupFailure{"EmptyBaseDir", "[config]\ndirs=a,b\ndeltype=0\ndelday=3\ndeltime=8\n",
                       "未设置基础目录：请在 {ini} 的 [config] 中填写 \"dir\"", 0, "3", true,
                       false},
        StartupFailure{"DayFolderMissing",
                       "[config]\ndir={base}\ndirs=a,b\ndeltype=1\ndelday=3\ndeltime=8\n",
                       "Error setting path: \"{base}/05\"", 1, "3", true, true}),
    table_rows::RowName());

// Folder names with a byte no rule decodes are never made: no clean creates or
// touches a folder of such a name.
TEST(Startup, UndecodableFolderNamesMakeNoFolder) {
  Started s(std::nullopt);
  fs::create_directories(fs::path(s.base()) / "05");
  std::ofstream(s.harness.dir() / "config.ini", std::ios::binary)
      << configWith(s.base(), "dirs=a, \xB2\xFF, c\ndeltype=1\ndelday=0\ndeltime=8\n");
  s.harness.create();
  ASSERT_EQ(s.harness.boxes.size(), 1u);
  EXPECT_NE(s.harness.boxes[0].text.find("\"dirs\""), std::string::npos) << s.harness.boxes[0].text;
  EXPECT_EQ(s.form().TreeView1.Items().Count(), 0);

  // Start-up raised while reading "dirs", so the form has no folder names. Both buttons must then
  // do nothing on disk, even with "delday" at 0.
  s.form().Button2.Click();
  s.form().Button1.Click();
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(s.base()))
    left.push_back(entry.path().filename().string());
  // One expected entry, so the unspecified order of directory_iterator does not matter.
  EXPECT_EQ(left, std::vector<std::string>{"05"});
  EXPECT_TRUE(s.form().Memo1.Lines().empty());
}

TEST(Startup, ByteOrderMarkDoesNotHideTheSection) {
  Started s(std::nullopt);
  fs::create_directories(fs::path(s.base()) / "05");
  // If the mark stayed in the text, the first line would not begin with "[" and would be ignored.
  // Every key would then lie before the first section and be dropped.
  std::ofstream(s.harness.dir() / "config.ini")
      << "\xEF\xBB\xBF" << configWith(s.base(), "dirs=甲\ndeltype=1\ndelday=2\ndeltime=8\n");
  s.harness.create();
  EXPECT_TRUE(s.harness.boxes.empty());
  EXPECT_EQ(treeEntries(s.form()), std::vector<std::string>{"甲"});
}

TEST(Window, LayoutCaptionsAndDocking) {
  Started s(std::nullopt);
  s.harness.create();
  TForm1& f = s.form();
  EXPECT_EQ(f.Caption(), "Tavrin");
  // The outer size, 800 by 600. The docked controls share the client area of 784 by 562: 121 + 478
  // + 185 across, 412 + 150 down.
  EXPECT_EQ(f.WindowRect(), (TRect{283, 76, 800, 600}));
  EXPECT_EQ(f.GroupBox1.BoundsRect(), (TRect{599, 0, 185, 412}));
  EXPECT_EQ(f.ShellListView1.BoundsRect(), (TRect{121, 0, 478, 412}));
  EXPECT_EQ(f.TreeView1.BoundsRect(), (TRect{0, 0, 121, 412}));
  EXPECT_EQ(f.GroupBox2.BoundsRect(), (TRect{0, 412, 784, 150}));
  // Relative to GroupBox2, with 2 left at each side and below, and 15 above: 784 - 4 = 780 and 150
  // - 17 = 133.
  EXPECT_EQ(f.Memo1.BoundsRect(), (TRect{2, 15, 780, 133}));
  EXPECT_EQ(f.Label1.Caption(), "Label1");
  EXPECT_EQ(f.Label1.Font().pixelHeight, 19);
  EXPECT_EQ(f.Label1.Font().color, clRed);
  EXPECT_EQ(f.Button1.Font().pixelHeight, 11);
  EXPECT_EQ(f.Button3.Caption(), "定时删除");
  EXPECT_FALSE(f.Timer1.Enabled());
  EXPECT_TRUE(f.Timer2.Enabled());

  // Resizing the window: only the file list changes size.
  QWidget* window = s.harness.widget("Form1");
  ASSERT_NE(window, nullptr);
  s.harness.show();
  // Qt's resize sets the size without the frame, so the file list gets 1000 - 121 - 185 = 694 by
  // 700 - 150 = 550.
  window->resize(1000, 700);
  // Lets pending layout events run before the rectangles are read.
  QApplication::processEvents();
  EXPECT_EQ(f.GroupBox2.BoundsRect(), (TRect{0, 550, 1000, 150}));
  EXPECT_EQ(f.TreeView1.BoundsRect(), (TRect{0, 0, 121, 550}));
  EXPECT_EQ(f.GroupBox1.BoundsRect(), (TRect{815, 0, 185, 550}));
  EXPECT_EQ(f.ShellListView1.BoundsRect(), (TRect{121, 0, 694, 550}));
  EXPECT_EQ(f.Memo1.BoundsRect(), (TRect{2, 15, 996, 133}));
  // The control's own bounds and the Qt widget's geometry are separate values and must agree after
  // the resize.
  EXPECT_EQ(s.harness.widget("ShellListView1")->geometry(), QRect(121, 0, 694, 550));
  EXPECT_EQ(s.harness.widget("Label1")->geometry(), QRect(8, 344, 169, 25));
}

TEST(Window, TabOrderFollowsTheLayout) {
  Started s(std::nullopt);
  s.harness.create();
  const std::vector<std::string> expected{"Button1",        "Button2",         "Edit1",
                                          "RadioGroup1",    "DateTimePicker1", "Button3",
                                          "ShellListView1", "TreeView1",       "Memo1"};
  // Climbs from a widget through its parents to the first one with an expected name. A widget
  // outside these controls gives an empty string.
  const auto controlOf = [&](QWidget* w) -> std::string {
    // Qt makes inner widgets for some controls (the picker's line edit, the radios).
    for (; w != nullptr; w = w->parentWidget())
      for (const auto& name : expected)
        if (w->objectName().toStdString() == name) return name;
    return {};
  };
  std::vector<std::string> chain;
  QWidget* w = s.harness.widget("Button1");
  // The focus chain is a ring, so the walk needs a bound: it stops once nine controls are found,
  // or after 200 widgets if some are missing.
  for (int i = 0; i < 200 && w != nullptr && chain.size() < expected.size();
       ++i, w = w->nextInFocusChain()) {
    if (!(w->focusPolicy() & Qt::TabFocus)) continue;
    const std::string name = controlOf(w);
    // Neighbouring inner widgets of one control count once. A control met again after another one
    // is added twice and fails the comparison.
    if (!name.empty() && (chain.empty() || chain.back() != name)) chain.push_back(name);
  }
  EXPECT_EQ(chain, expected);
}

TEST(Window, EveryControlHasANameForScreenReaders) {
  Started s(std::nullopt);
  s.harness.create();
  for (const char* name :
       {"Button1", "Button2", "Button3", "Edit1", "Memo1", "TreeView1", "ShellListView1",
        "DateTimePicker1", "RadioGroup1", "Label1", "Label2", "Label3", "GroupBox1", "GroupBox2"}) {
    QWidget* w = s.harness.widget(name);
    ASSERT_NE(w, nullptr) << name;
    // Qt keeps ownership of the interface, so it is not deleted here.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(a, nullptr) << name;
    EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << name;
  }
}

}  // namespace
