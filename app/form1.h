#pragma once

#include <memory>
#include <string>

#include "app/module_state.h"
#include "platform/locale/format_settings.h"
#include "platform/time/clock.h"
#include "platform/time/file_time.h"
#include "platform/ui/forms.h"
#include "platform/ui/shell_list_view.h"
#include "platform/ui/std_controls.h"
#include "platform/ui/timer.h"
#include "platform/ui/tree_view.h"

// What the window takes from its surroundings; main() passes the system's,
// tests their own.
struct FormEnvironment {
  const Clock& clock;
  const LocaleSource& locale;
  const UtcToLocal& utcToLocal;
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
  const FormatSettings& formatSettings() const { return formatSettings_; }

 private:
  void setupLayout();
  void bindEvents();

  const FormEnvironment environment_;
  ModuleState state_;
  FormatSettings formatSettings_;
};
