#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/form1.h"
#include "platform/time/clock.h"
#include "tests/support/fixed_bias.h"
#include "tests/support/manual_clock.h"
#include "tests/support/temp_dir.h"

class QWidget;

// A fixed regional setting: tests choose what the system would say.
class FixedLocale : public LocaleSource {
 public:
  explicit FixedLocale(FormatSettings fs = {}) : fs_(std::move(fs)) {}
  FormatSettings read() const override { return fs_; }
  void set(FormatSettings fs) { fs_ = std::move(fs); }

 private:
  FormatSettings fs_;
};

// The real "now", for a harness clock that starts there: file ages on disk
// and on the clock then agree (the tests run in UTC, and so does the
// harness's bias).
TDateTime nowOnDisk();

// The real window, offscreen, started from a config.ini in a fresh temporary
// folder beside a pretend executable. Error boxes are recorded, not shown.
class FormHarness {
 public:
  // No config text: no config.ini at all. No file system: the system's. A
  // settings path: the window started with --config and it.
  explicit FormHarness(std::optional<std::string> configText,
                       TDateTime now = EncodeDateTime({2024, 3, 5, 10, 0, 0, 0}),
                       std::unique_ptr<fsys::FileSystem> fileSystem = nullptr,
                       std::string settingsPath = {});
  ~FormHarness();

  // Runs window creation (the start-up sequence).
  void create();
  // Shows the window as the program does: the show handler runs first.
  void show();

  TForm1& form() { return *form_; }
  // The Qt widget that draws a control of the form, by its name.
  QWidget* widget(const std::string& name);

  const std::filesystem::path& dir() const { return dir_.path(); }
  std::vector<ErrorBox> boxes;
  ManualClock clock;
  FixedLocale locale;
  FixedBias bias;

 private:
  TempDir dir_{"tavrin-form-"};
  std::unique_ptr<fsys::FileSystem> fileSystem_;
  std::unique_ptr<UiBackend> backend_;
  std::unique_ptr<TApplication> application_;
  std::unique_ptr<TForm1> form_;
};
