#include "platform/qt/busy_qt.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <condition_variable>
#include <mutex>

#include "platform/ui/busy_loop.h"

namespace qtui {
namespace {

bool isInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace
}  // namespace qtui

// Nothing without a QApplication (a test's core application).
BusyCursor::BusyCursor() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  saved_ = QCoreApplication::instance();
}

BusyCursor::~BusyCursor() {
  if (saved_ != nullptr) QApplication::restoreOverrideCursor();
}

namespace qtui {

// The system's own input is held back by the event loop's flag; the filter
// drops what comes another way (events posted by other code) and holds a
// close.
class Busy::Events : public QObject, public BusyEvents {
 public:
  BusyLoop* loop = nullptr;

  void pump(std::chrono::milliseconds timeout) override {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return woken_; });
    woken_ = false;
  }
  void wake() override {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    changed_.notify_one();
  }
  void showCloseHeld() override {
    if (!closing_) return;
    closing_->setEnabled(false);
    closing_->setWindowTitle(closing_->windowTitle() + QString::fromUtf8(kCloseHeldSuffix));
  }
  void closeNow() override {
    if (!closing_) return;
    closing_->setEnabled(true);
    closing_->close();
    closing_ = nullptr;
  }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      auto* window = qobject_cast<QWidget*>(target);
      if (window == nullptr || !window->isWindow() || loop == nullptr) return false;
      closing_ = window;
      if (!loop->holdClose()) return false;
      event->ignore();
      return true;
    }
    if (!isInput(event->type())) return false;
    event->ignore();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool woken_ = false;
  QPointer<QWidget> closing_;
};

Busy::Busy() : events_(std::make_unique<Events>()), loop_(std::make_unique<BusyLoop>(*events_)) {
  events_->loop = loop_.get();
}

Busy::~Busy() = default;

void Busy::run(const std::function<void()>& work, const std::function<void()>& refresh) {
  const BusyCursor cursor;
  struct Filter {
    QObject* events;
    explicit Filter(QObject* e) : events(e) { QCoreApplication::instance()->installEventFilter(e); }
    ~Filter() { QCoreApplication::instance()->removeEventFilter(events); }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;
  } filter(events_.get());
  loop_->run(work, refresh);
}

void Busy::wake() {
  loop_->wake();
}

}  // namespace qtui
