#include "app/form1.h"

#include <vector>

#include "browser/folder_browser.h"
#include "platform/error.h"
#include "platform/fs/path.h"
#include "platform/fs/whole_file.h"
#include "settings/conversions.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"

namespace {

std::string directoryOf(const std::string& path) {
  return std::string(folderOf(path));
}

}  // namespace

TForm1::TForm1(TApplication& application, const FormEnvironment& environment)
    : TForm(application),
      environment_(environment),
      formatSettings_(environment.locale.read()),
      purger_(purgeControls_, state_.folders, environment.clock, environment.utcToLocal,
              environment.fileSystem) {
  purger_.setSink(&memoSlices_);
  setupLayout();
  bindEvents();
}

TForm1::~TForm1() = default;

void TForm1::PurgeControlsOfForm::begin() {
  dateType_ = form_.RadioGroup1.ItemIndex();
  daysText_ = form_.Edit1.Text();
}

void TForm1::PurgeControlsOfForm::appendLog(std::string_view lines) {
  // A clean on many threads writes lines faster than a few refreshes a second
  // take them: past this much the window is asked to take them now, so they
  // do not pile up here.
  constexpr std::size_t kWakeBytes = 4 << 20;
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    pending_.append(lines);
    wake = pending_.size() >= kWakeBytes;
  }
  if (wake) form_.Application().WakeBusy();
}

void TForm1::PurgeControlsOfForm::takeLines() {
  std::string lines;
  {
    std::lock_guard lock(mutex_);
    lines.swap(pending_);
  }
  form_.Memo1.AppendJoinedLines(lines);
}

void TForm1::runPass(const std::function<void()>& pass) {
  purgeControls_.begin();
  Application().RunBusy(pass, [this] {
    purgeControls_.takeLines();
    (void)scheduler_.showTime();
  });
}

// The window as designed for 96 dpi; the back end scales it on other screens.
void TForm1::setupLayout() {
  SetName("Form1");
  SetCaption("Tavrin");
  SetWindowRect({283, 76, 800, 600});
  SetIconResource("MAINICON");
  SetClientSize(784, 562);

  const auto place = [](TControl& c, const char* name, TWinControl* parent, TRect r, TAlign align,
                        int tabOrder) {
    c.SetName(name);
    c.SetParent(parent);
    c.SetBounds(r.left, r.top, r.width, r.height);
    c.SetTabOrder(tabOrder);
    if (align != TAlign::alNone) c.SetAlign(align);
  };

  // Top level, in order of creation; docking lays out bottom first, then left
  // and right, then the file list takes what remains.
  place(GroupBox1, "GroupBox1", this, {599, 0, 185, 412}, TAlign::alRight, 0);
  GroupBox1.SetCaption("GroupBox1");
  place(ShellListView1, "ShellListView1", this, {121, 0, 478, 412}, TAlign::alClient, 1);
  ShellListView1.SetAccessibleName("文件列表");
  place(TreeView1, "TreeView1", this, {0, 0, 121, 412}, TAlign::alLeft, 2);
  TreeView1.SetIndent(19);
  TreeView1.SetAccessibleName("文件夹列表");
  place(GroupBox2, "GroupBox2", this, {0, 412, 784, 150}, TAlign::alBottom, 3);
  GroupBox2.SetCaption("GroupBox2");

  // The settings panel.
  place(Label3, "Label3", &GroupBox1, {8, 40, 97, 13}, TAlign::alNone, -1);
  Label3.SetCaption("自动删除时间");
  place(DateTimePicker1, "DateTimePicker1", &GroupBox1, {96, 32, 73, 21}, TAlign::alNone, 4);
  DateTimePicker1.SetKind(TDateTimeKind::dtkTime);
  DateTimePicker1.SetDateTime(EncodeDateTime({2010, 11, 23, 0, 0, 0, 0}));
  DateTimePicker1.SetAccessibleName("自动删除时间");
  place(RadioGroup1, "RadioGroup1", &GroupBox1, {8, 64, 161, 89}, TAlign::alNone, 3);
  RadioGroup1.SetCaption("删除类型");
  RadioGroup1.SetItems({"创建日期", "修改日期"});
  RadioGroup1.SetItemIndex(-1);
  place(Label2, "Label2", &GroupBox1, {8, 168, 57, 13}, TAlign::alNone, -1);
  Label2.SetCaption("保留天数");
  place(Edit1, "Edit1", &GroupBox1, {72, 160, 49, 21}, TAlign::alNone, 2);
  Edit1.SetAccessibleName("保留天数");
  place(Button3, "Button3", &GroupBox1, {48, 192, 75, 25}, TAlign::alNone, 5);
  Button3.SetCaption("定时删除");
  place(Label1, "Label1", &GroupBox1, {8, 344, 169, 25}, TAlign::alNone, -1);
  Label1.SetCaption("Label1");
  Label1.SetFont({"MS Sans Serif", 19, 14, clRed});
  Label1.SetAccessibleName("时钟");
  place(Button1, "Button1", &GroupBox1, {16, 376, 75, 25}, TAlign::alNone, 0);
  Button1.SetCaption("删除当前");
  place(Button2, "Button2", &GroupBox1, {96, 376, 75, 25}, TAlign::alNone, 1);
  Button2.SetCaption("删除全部");

  // The log.
  place(Memo1, "Memo1", &GroupBox2, {2, 15, 780, 133}, TAlign::alClient, 0);
  Memo1.SetAccessibleName("删除日志");

  Timer1.SetName("Timer1");
  Timer1.SetEnabled(false);
  Timer1.SetInterval(1000);
  Timer2.SetName("Timer2");
  Timer2.SetInterval(1000);
}

void TForm1::bindEvents() {
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  TreeView1.OnClick = [this](TObject* s) { TreeView1Click(s); };
  Button1.OnClick = [this](TObject* s) { Button1Click(s); };
  Timer1.OnTimer = [this](TObject* s) { Timer1Timer(s); };
  Button2.OnClick = [this](TObject* s) { Button2Click(s); };
  Timer2.OnTimer = [this](TObject* s) { Timer2Timer(s); };
  Button3.OnClick = [this](TObject* s) { Button3Click(s); };
  // The clock follows new regional settings from its next tick.
  OnSettingChange = [this](TObject*) { formatSettings_ = environment_.locale.read(); };
}

// The start-up sequence. An error ends it at its step; the framework shows it
// and the window opens with what was set up until then.
void TForm1::FormCreate(TObject*) {
  settings::FolderSet& folders = state_.folders;
  settings::SettingsTexts texts;
  // Named as the file its editor opens, and the folder a relative base
  // directory lies in.
  const std::string path = fsys::settingsFilePath(environment_.settingsPath.empty()
                                                      ? directoryOf(Application().ExeName()) +
                                                            settings::kSettingsFileName
                                                      : environment_.settingsPath);
  {
    const settings::IniFile ini(path);
    // Every key then reads empty, and the first conversion says so too; this
    // box says why.
    if (const std::string problem = settings::SettingsFileProblem(ini, path); !problem.empty())
      Application().ShowException(Exception(problem));
    // A read that fails leaves what was read before it.
    const auto keep = [&] {
      folders.BaseDir = texts.dir;
      state_.deltypeText = texts.deltype;
      state_.deldayText = texts.delday;
      state_.deltimeText = texts.deltime;
    };
    try {
      settings::ReadSettingsTexts(ini, texts);
    } catch (...) {
      keep();
      throw;
    }
    keep();
  }
  const std::vector<std::string>& splitNames = texts.dirs;
  RadioGroup1.SetItemIndex(settings::ClampDateType(settings::StrToInt(state_.deltypeText)));
  Edit1.SetText(state_.deldayText);
  DateTimePicker1.SetDateTime(settings::StrToTime(state_.deltimeText, formatSettings_));

  settings::CompleteBaseDir(folders.BaseDir, path);  // without one, clean nothing

  folders.FolderCount = 0;
  folders.FolderNames.reserve(splitNames.size());
  for (const std::string& name : splitNames) {
    ++folders.FolderCount;
    folders.FolderNames.push_back(name);
    browser::AddFolderEntry(TreeView1, name);
  }

  browser::ShowDayFolder(ShellListView1, folders.BaseDir, environment_.clock.Now());
}

void TForm1::TreeView1Click(TObject*) {
  browser::ShowSelectedFolder(TreeView1, ShellListView1, state_.folders.BaseDir);
}
void TForm1::Button1Click(TObject*) {
  if (const auto folder = browser::FolderToClean(ShellListView1, state_.folders.BaseDir))
    CleanCurrentFolder(*folder);
}
void TForm1::Timer1Timer(TObject* sender) {
  scheduler_.minuteCheck(sender);
}
void TForm1::Button2Click(TObject*) {
  CleanAllFolders();
}
void TForm1::Timer2Timer(TObject* sender) {
  scheduler_.clockTick(sender);
}
void TForm1::Button3Click(TObject* sender) {
  scheduler_.toggle(sender);
}
void TForm1::FormShow(TObject* sender) {
  scheduler_.startupCheck(sender);
}
