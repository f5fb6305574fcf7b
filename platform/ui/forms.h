#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/controls.h"

class TApplication;
class TTimer;

class TForm : public TWinControl {
 public:
  explicit TForm(TApplication& application);

  TApplication& Application() const { return application_; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);

  // The client area; resizing it docks the aligned controls anew.
  int ClientWidth() const { return Width(); }
  int ClientHeight() const { return Height(); }
  void SetClientSize(int width, int height);
  // Outer size and place on the screen, as the layout gives them.
  TRect WindowRect() const { return windowRect_; }
  void SetWindowRect(const TRect& rect) { windowRect_ = rect; }

  const std::string& IconResource() const { return icon_; }
  void SetIconResource(std::string name) { icon_ = std::move(name); }

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  // The system announced new regional settings.
  TNotifyEvent OnSettingChange;
  // Window creation: OnCreate at the framework's boundary.
  void DoCreate();
  // First show, before the window is visible: OnShow at the boundary.
  void DoShow();
  void DoSettingChange();

  // Every control and timer of the form, in order of creation.
  const std::vector<TComponent*>& Components() const { return components_; }
  void addComponent(TComponent* c) { components_.push_back(c); }

 private:
  TApplication& application_;
  std::string caption_;
  TRect windowRect_;
  std::string icon_;
  std::vector<TComponent*> components_;
};

// The box text for something thrown that is no std::exception.
inline constexpr const char* kUnknownErrorMessage = "发生未知错误";

struct ErrorBox {
  std::string caption;
  std::string text;
  // A refusal the user can act on (the file list's), shown with the warning
  // icon rather than the error icon.
  bool warning = false;
};

// The windowing back end: makes the windows for a form, shows boxes, runs the loop.
class UiBackend {
 public:
  virtual ~UiBackend() = default;
  // Creates the window and a peer for every control and timer of the form.
  virtual void realize(TForm& form) = 0;
  // A modal error box (error icon, one OK button); the program's other windows
  // take no input while it is open; timers keep ticking.
  virtual void showErrorBox(const ErrorBox& box) = 0;
  // Shows the main form (OnShow runs before it is visible) and runs the message
  // loop until it closes.
  virtual int run(TForm& mainForm) = 0;

  // Runs work, a long job of an event handler, to its end, while the windows
  // go on painting: work runs on a thread of its own, and this (the
  // user-interface) thread calls refresh and repaints a few times a second
  // and answers the system, so that the window counts as responding. It
  // handles no input and starts no handler meanwhile; the mouse shows that
  // the program is busy. refresh runs once more after work has ended, before
  // an error of work is raised here. The default runs work right here, as a
  // handler always did, then refresh.
  virtual void runBusy(const std::function<void()>& work, const std::function<void()>& refresh) {
    runBusyHere(work, refresh);
  }
  // From any thread while runBusy runs: refresh soon, not at the next turn
  // (work has a lot for the window to take). The default does nothing.
  virtual void wakeBusy() {}
  static void runBusyHere(const std::function<void()>& work, const std::function<void()>& refresh) {
    try {
      work();
    } catch (...) {
      refresh();
      throw;
    }
    refresh();
  }
};

class TApplication {
 public:
  // The title derives from the executable's file name.
  explicit TApplication(std::string exePath, UiBackend* backend = nullptr);

  const std::string& ExeName() const { return exePath_; }
  const std::string& Title() const { return title_; }
  TForm* MainForm() const { return mainForm_; }

  // Realizes the form and runs its creation; the first form is the main one.
  void CreateForm(TForm& form);
  int Run();

  // The error box for an exception that left an event handler.
  void ShowException(const std::exception& e);
  // A box as it is given, with no rule applied to its text; like every box
  // it goes through the test seam (setErrorBoxHandler).
  void ShowBox(const ErrorBox& box);
  // In a catch block: the error box for what was caught, kUnknownErrorMessage
  // for anything that is no std::exception.
  void ShowCurrentException();

  // Runs work as the back end's runBusy does (see UiBackend). While it runs,
  // Busy() is true and no event handler starts: what the back end delivers
  // meanwhile (a timer's tick, an accessibility client's click) is dropped.
  void RunBusy(const std::function<void()>& work, const std::function<void()>& refresh);
  bool Busy() const { return busy_; }
  // From work, on its own thread: see UiBackend::wakeBusy.
  void WakeBusy() {
    if (backend_ != nullptr) backend_->wakeBusy();
  }
  // Test seam: boxes go here instead of to the screen.
  void setErrorBoxHandler(std::function<void(const ErrorBox&)> handler) {
    errorBoxHandler_ = std::move(handler);
  }

 private:
  std::string exePath_;
  std::string title_;
  UiBackend* backend_;
  TForm* mainForm_ = nullptr;
  std::function<void(const ErrorBox&)> errorBoxHandler_;
  bool busy_ = false;
};

// The file name without its folder, cut before its first full stop, every
// character after the first in lower case: CleanUp.Daily.exe gives Cleanup.
std::string DeriveApplicationTitle(const std::string& exePath);
