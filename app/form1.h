#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/module_state.h"
#include "platform/fs/file_system.h"
#include "platform/locale/format_settings.h"
#include "platform/time/clock.h"
#include "platform/time/file_time.h"
#include "platform/ui/forms.h"
#include "platform/ui/shell_list_view.h"
#include "platform/ui/std_controls.h"
#include "platform/ui/timer.h"
#include "platform/ui/tree_view.h"
#include "purge/memo_slices.h"
#include "purge/purge_controls.h"
#include "purge/purger.h"
#include "schedule/scheduler.h"

// What the window takes from its surroundings; main() passes the system's,
// tests their own.
struct FormEnvironment {
  const Clock& clock;
  const LocaleSource& locale;
  const UtcToLocal& utcToLocal;
  fsys::FileSystem& fileSystem;
  // The settings file (--config); empty for config.ini beside the program.
  std::string settingsPath = {};
};

class TForm1 : public TForm {
 public:
  TForm1(TApplication& application, const FormEnvironment& environment);
  ~TForm1() override;

  TGroupBox GroupBox1{this};
  TButton Button1{this};
  TShellListView ShellListView1{this};
  TTreeView TreeView1{this};
  TButton Button2{this};
  TMemo Memo1{this};
  TLabel Label1{this};
  TTimer Timer1{this};
  TEdit Edit1{this};
  TRadioGroup RadioGroup1{this};
  TLabel Label2{this};
  TGroupBox GroupBox2{this};
  TDateTimePicker DateTimePicker1{this};
  TTimer Timer2{this};
  TLabel Label3{this};
  TButton Button3{this};

  void FormCreate(TObject* sender);
  void TreeView1Click(TObject* sender);
  void Button1Click(TObject* sender);
  void Timer1Timer(TObject* sender);
  void Button2Click(TObject* sender);
  void Timer2Timer(TObject* sender);
  void Button3Click(TObject* sender);
  void FormShow(TObject* sender);

  const ModuleState& state() const { return state_; }
  // The threads a clean walks on (0: as many as suit the disk); for the bench.
  void setPurgeWorkers(unsigned workers) { purger_.setWorkers(workers); }
  const FormatSettings& formatSettings() const { return formatSettings_; }

 private:
  // What the purge reads of the window, and where its lines wait. A pass runs
  // away from the user-interface thread (see TApplication::RunBusy): it reads
  // the controls as they were when it began, and its lines wait here until
  // the window takes them.
  class PurgeControlsOfForm : public purge::PurgeControls {
   public:
    explicit PurgeControlsOfForm(TForm1& form) : form_(form) {}
    int dateTypeIndex() const override { return dateType_; }
    std::string daysToKeepText() const override { return daysText_; }
    // Lines, each ending in "\n", from the pass's thread.
    void appendLog(std::string_view lines);

    // Before a pass, on the user-interface thread.
    void begin();
    // Hands the lines written so far to the memo, on the user-interface thread.
    void takeLines();

   private:
    TForm1& form_;
    int dateType_ = 1;
    std::string daysText_;
    std::mutex mutex_;
    // End to end, each ended by a line feed: a clean may write its lines far
    // faster than the window takes them, and a string apiece would cost
    // several times the text.
    std::string pending_;
  };

  void setupLayout();
  void bindEvents();

  TDateTime FileTimeToLocalDateTime(FileTime time) const {
    return purger_.FileTimeToLocalDateTime(time);
  }
  void PurgeFolder(const std::string& path) {
    runPass([&] { purger_.PurgeFolder(path); });
  }
  void CleanCurrentFolder(const std::string& path) {
    runPass([&] { purger_.CleanCurrentFolder(path); });
  }
  void CleanAllFolders() {
    runPass([&] { purger_.CleanAllFolders(); });
  }
  // A pass while the window goes on painting: the memo takes the lines as
  // they come, and the clock shows the time, though no tick runs.
  void runPass(const std::function<void()>& pass);

  const FormEnvironment environment_;
  ModuleState state_;
  FormatSettings formatSettings_;
  PurgeControlsOfForm purgeControls_{*this};
  purge::MemoSlices memoSlices_{
      [this](std::string_view lines) { purgeControls_.appendLog(lines); }};
  purge::Purger purger_;
  schedule::Scheduler scheduler_{{Button3,
                                  {&DateTimePicker1, &RadioGroup1, &Edit1, &Button1, &Button2},
                                  Timer1,
                                  DateTimePicker1,
                                  Label1},
                                 environment_.clock,
                                 formatSettings_,
                                 [this] { CleanAllFolders(); }};
};
