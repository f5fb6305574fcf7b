// The window during a clean: it paints and the clock goes on, while no input
// and no timer handler runs; a close is shown as taken and made after the
// pass. The pass is held at one file until the window has shown what it must.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "tests/support/form_harness.h"

namespace {

namespace fs = std::filesystem;

// The system's file system, whose deletion of "gate.txt" waits until the test
// opens the gate (or a long while has passed, so that a fault fails the test
// instead of hanging it).
class Gate {
 public:
  void reached() {
    std::unique_lock lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(30), [&] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool isReached() {
    std::lock_guard lock(mutex_);
    return reached_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool open_ = false;
};

class GateFolder : public fsys::Folder {
 public:
  GateFolder(std::unique_ptr<fsys::Folder> real, Gate& gate)
      : real_(std::move(real)), gate_(gate) {}
  bool next(fsys::Entry& entry) override { return real_->next(entry); }
  std::unique_ptr<fsys::Folder> openFolder(const fsys::Entry& entry) override {
    return wrap(real_->openFolder(entry));
  }
  std::unique_ptr<fsys::Folder> openFolder(const std::string& name) override {
    return wrap(real_->openFolder(name));
  }
  std::unique_ptr<fsys::Folder> openDetached(const fsys::Entry& entry) override {
    return wrap(real_->openDetached(entry));
  }
  fsys::OpenFailure lastOpenFailure() const override { return real_->lastOpenFailure(); }
  bool canDetach() const override { return real_->canDetach(); }
  void resetAttributes() override { real_->resetAttributes(); }
  void resetFileAttributes(const fsys::Entry& entry) override { real_->resetFileAttributes(entry); }
  fsys::Outcome deleteFile(const std::string& name) override {
    if (name == "gate.txt") gate_.reached();
    return real_->deleteFile(name);
  }
  fsys::Outcome removeFolder(const std::string& name) override { return real_->removeFolder(name); }
  fsys::Outcome createFolder(const std::string& name) override { return real_->createFolder(name); }

 private:
  std::unique_ptr<fsys::Folder> wrap(std::unique_ptr<fsys::Folder> real) {
    if (!real) return nullptr;
    return std::make_unique<GateFolder>(std::move(real), gate_);
  }
  std::unique_ptr<fsys::Folder> real_;
  Gate& gate_;
};

class GateFileSystem : public fsys::FileSystem {
 public:
  explicit GateFileSystem(Gate& gate) : gate_(gate) {}
  std::unique_ptr<fsys::Folder> openPath(const std::string& base,
                                         const std::vector<std::string>& below) override {
    auto real = real_->openPath(base, below);
    if (!real) return nullptr;
    return std::make_unique<GateFolder>(std::move(real), gate_);
  }
  unsigned walkThreads(const std::string&) const override { return 4; }

 private:
  Gate& gate_;
  std::unique_ptr<fsys::FileSystem> real_ = fsys::makeSystemFileSystem();
};

TDateTime nowOnDisk() {
  const auto now = std::chrono::system_clock::now();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return MillisecondsToDateTime(ms + 25569LL * kMsPerDay);  // Unix epoch is day 25569
}

class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST(BusyPass, WindowPaintsAndClockGoesOnWhileNoInputNoTimerHandlerAndNoCloseRuns) {
  Gate gate;
  const TDateTime now = nowOnDisk();
  FormHarness harness(std::nullopt, now, std::make_unique<GateFileSystem>(gate));
  const fs::path base = harness.dir() / "base";
  const int day = DayOf(now);
  fs::create_directories(base / ((day < 10 ? "0" : "") + std::to_string(day)));
  auto oldFile = [&](const std::string& relative) {
    const fs::path p = base / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(24 * 10));
  };
  for (const char* f : {"a/1.txt", "a/2.txt", "a/3.txt", "a/4.txt", "a/5.txt", "b/gate.txt"})
    oldFile(f);
  std::ofstream(harness.dir() / "config.ini")
      << "[config]\ndir=" << base.string() << "\ndirs=a,b\ndeltype=1\ndelday=7\ndeltime=0:00\n";
  harness.create();
  harness.show();
  TForm1& form = harness.form();
  ASSERT_TRUE(harness.boxes.empty());

  // Ticks as often as the event loop allows, each handler watched.
  form.Timer2.SetInterval(5);
  int clockTicks = 0, handlersInPass = 0;
  const auto clockHandler = form.Timer2.OnTimer;
  form.Timer2.OnTimer = [&](TObject* sender) {
    ++clockTicks;
    if (form.Application().Busy()) ++handlersInPass;
    clockHandler(sender);
  };
  form.Button1.OnClick = [&](TObject*) { ++handlersInPass; };

  PaintCounter painted;
  QWidget* memo = harness.widget("Memo1");
  ASSERT_NE(memo, nullptr);
  memo->installEventFilter(&painted);
  for (QObject* child : memo->findChildren<QWidget*>()) child->installEventFilter(&painted);

  // Watches the window from its own event loop while the pass is held.
  int probes = 0, linesInPass = 0, paintsInPass = 0;
  Qt::CursorShape cursorInPass = Qt::ArrowCursor;
  std::string clockInPass;
  bool enabledInPass = true;
  std::string titleInPass;
  QTimer probe;
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (!gate.isReached()) return;
    ++probes;
    if (probes == 2) {
      // Input of every kind aimed at the window: none of it may run.
      QWidget* button = harness.widget("Button1");
      const QPointF centre(button->width() / 2.0, button->height() / 2.0);
      for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            button, new QMouseEvent(type, centre, button->mapToGlobal(centre), Qt::LeftButton,
                                    Qt::LeftButton, Qt::NoModifier));
      QCoreApplication::postEvent(harness.widget("Edit1"),
                                  new QKeyEvent(QEvent::KeyPress, Qt::Key_9, Qt::NoModifier, "9"));
      harness.clock.advanceMilliseconds(3'600'000);  // the clock must show this
      // A close, as the window manager sends it: held until the pass ends.
      QCoreApplication::postEvent(harness.widget("Form1")->window(), new QCloseEvent);
      memo->update();
    }
    if (probes >= 10 && painted.paints >= 3) {
      linesInPass = static_cast<int>(form.Memo1.Lines().size());
      paintsInPass = painted.paints;
      if (const QCursor* cursor = QApplication::overrideCursor()) cursorInPass = cursor->shape();
      clockInPass = form.Label1.Caption();
      QWidget* window = harness.widget("Form1")->window();
      enabledInPass = window->isEnabled();
      titleInPass = window->windowTitle().toStdString();
      probe.stop();
      gate.open();
    }
  });
  probe.start();
  const std::string clockBefore = form.Label1.Caption();
  const std::string daysBefore = form.Edit1.Text();

  form.Button2.Click();  // "删除全部": returns when the pass is over

  EXPECT_GE(probes, 10) << "the event loop ran during the pass";
  EXPECT_GE(paintsInPass, 3) << "the memo was painted during the pass";
  EXPECT_EQ(linesInPass, 5) << "the lines so far were in the memo, the held one not yet";
  EXPECT_EQ(cursorInPass, Qt::WaitCursor);
  EXPECT_NE(clockInPass, clockBefore) << "the clock went on, though no tick ran";
  EXPECT_EQ(handlersInPass, 0) << "no tick and no click ran inside the pass";
  EXPECT_FALSE(enabledInPass) << "the window showed that the close was taken";
  EXPECT_EQ(titleInPass, "Tavrin（删除结束后关闭）");
  EXPECT_FALSE(harness.widget("Form1")->window()->isVisible()) << "the close came after the pass";
  EXPECT_EQ(form.Edit1.Text(), daysBefore);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(form.Memo1.Lines().size(), 6u);
  EXPECT_TRUE(harness.boxes.empty());

  // Afterwards the ticks come again, and no input held back turns up.
  const int ticksAfterPass = clockTicks;
  for (int i = 0; i < 250 && clockTicks == ticksAfterPass; ++i) {
    QEventLoop wait;
    QTimer::singleShot(20, &wait, &QEventLoop::quit);
    wait.exec();
  }
  EXPECT_GT(clockTicks, ticksAfterPass);
  EXPECT_EQ(handlersInPass, 0);
}

}  // namespace
