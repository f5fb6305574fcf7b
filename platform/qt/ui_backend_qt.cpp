#include "platform/qt/ui_backend_qt.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTime>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

#include "platform/qt/busy_qt.h"
#include "platform/qt/log_view_qt.h"
#include "platform/qt/shell_list_view_qt.h"
#include "platform/qt/widget_peer.h"
#include "platform/ui/forms.h"
#include "platform/ui/peers.h"
#include "platform/ui/shell_list_view.h"
#include "platform/ui/std_controls.h"
#include "platform/ui/timer.h"
#include "platform/ui/tree_view.h"

namespace qtui {
namespace {

// --- the form ---------------------------------------------------------------

class FormWindow : public QWidget {
 public:
  explicit FormWindow(TForm& form) : form_(form) {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    form_.SetClientSize(width(), height());
  }
  // Sent before the window is visible on screen, so a clean started by the
  // show handler ends before anything is drawn.
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    if (!shown_ && !event->spontaneous()) {
      shown_ = true;
      form_.DoShow();
    }
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) form_.DoSettingChange();
  }

 private:
  TForm& form_;
  bool shown_ = false;
};

class FormPeer final : public WidgetPeer {
 public:
  explicit FormPeer(TForm& form) : WidgetPeer(form, new FormWindow(form)), form_(form) {
    widget_->setWindowTitle(qs(form.Caption()));
    // The window's background is the style's button face.
    widget_->setAutoFillBackground(true);
    if (!form.IconResource().empty()) {
      const QIcon icon(QStringLiteral(":/icons/%1.png").arg(qs(form.IconResource())));
      widget_->setWindowIcon(icon);
      QApplication::setWindowIcon(icon);
    }
    changed(Change::Font);
    widget_->resize(form.ClientWidth(), form.ClientHeight());
  }

 protected:
  void update(Change what) override {
    if (what == Change::Caption) widget_->setWindowTitle(qs(form_.Caption()));
  }

 public:
  void changed(Change what) override {
    // The client size is the window's own business; never move it to 0,0.
    if (what == Change::Bounds) {
      if (widget_ && widget_->size() != QSize(form_.ClientWidth(), form_.ClientHeight()))
        widget_->resize(form_.ClientWidth(), form_.ClientHeight());
      return;
    }
    WidgetPeer::changed(what);
  }

 private:
  TForm& form_;
};

// --- standard controls ------------------------------------------------------

class GroupBoxPeer : public WidgetPeer {
 public:
  using Control = TGroupBox;
  GroupBoxPeer(TGroupBox& box, QWidget* parent)
      : WidgetPeer(box, new QGroupBox(parent)), box_(box) {}

 protected:
  void update(Change what) override {
    if (what == Change::Caption)
      static_cast<QGroupBox*>(widget_.data())->setTitle(qs(box_.Caption()));
  }

 private:
  TGroupBox& box_;
};

// Labels keep the size of the layout. The layout was drawn for a font that is
// narrower than what this desktop substitutes for it, so a caption that would
// not fit is drawn condensed rather than cut off.
class LabelPeer : public WidgetPeer {
 public:
  using Control = TLabel;
  LabelPeer(TLabel& label, QWidget* parent)
      : WidgetPeer(label, new QLabel(parent)), label_(label) {}

 protected:
  void update(Change what) override {
    if (what != Change::Caption) return;
    auto* label = static_cast<QLabel*>(widget_.data());
    const QString caption = qs(label_.Caption());
    QFont font = label->font();
    const auto widthAt = [&](int percent) {
      font.setStretch(percent);
      return QFontMetrics(font).horizontalAdvance(caption);
    };
    font.setStretch(fittingCaptionPercent(label_.Width(), widthAt));
    label->setFont(font);
    label->setText(caption);
    // Named by what it shows: a screen reader hears the new name.
    if (label->accessibleName().isEmpty() && QAccessible::isActive()) {
      QAccessibleEvent event(label, QAccessible::NameChanged);
      QAccessible::updateAccessibility(&event);
    }
  }
  // The clock is heard as the time it shows; "时钟" says what it is.
  void nameForScreenReaders(const QString& name) override {
    widget_->setAccessibleDescription(name);
  }

 private:
  TLabel& label_;
};

class ButtonPeer : public WidgetPeer {
 public:
  using Control = TButton;
  ButtonPeer(TButton& button, QWidget* parent)
      : WidgetPeer(button, new QPushButton(parent)), button_(button) {
    QObject::connect(static_cast<QPushButton*>(widget_.data()), &QPushButton::clicked,
                     [this] { button_.Click(); });
  }

 protected:
  void update(Change what) override {
    if (what == Change::Caption)
      static_cast<QPushButton*>(widget_.data())->setText(qs(button_.Caption()));
  }

 private:
  TButton& button_;
};

class EditPeer : public WidgetPeer {
 public:
  using Control = TEdit;
  EditPeer(TEdit& edit, QWidget* parent) : WidgetPeer(edit, new QLineEdit(parent)), edit_(edit) {
    // Every change: typing, paste, undo, an input method, and a screen
    // reader's client, which sets the text without any key.
    QObject::connect(line(), &QLineEdit::textChanged,
                     [this](const QString& text) { edit_.userChangedText(utf8(text)); });
  }

 protected:
  void update(Change what) override {
    if (what == Change::Text && line()->text() != qs(edit_.Text()))
      line()->setText(qs(edit_.Text()));
  }

 private:
  QLineEdit* line() const { return static_cast<QLineEdit*>(widget_.data()); }
  TEdit& edit_;
};

// The log draws straight from the memo's lines and lays out only what is on
// screen: a batch costs one repaint request, however many lines it brings.
class MemoPeer : public WidgetPeer {
 public:
  using Control = TMemo;
  MemoPeer(TMemo& memo, QWidget* parent) : WidgetPeer(memo, new LogView(memo.userText(), parent)) {}

 protected:
  void update(Change what) override {
    auto* view = static_cast<LogView*>(widget_.data());
    if (what == Change::Lines) view->linesAppended();
    if (what == Change::Text) view->textReplaced();
  }
};

// The arrow keys of a Windows radio group: the next or previous button takes
// the focus and the check, round from the last to the first.
class RadioArrows : public QObject {
 public:
  RadioArrows(QButtonGroup* buttons, QObject* parent) : QObject(parent), buttons_(buttons) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    int step = 0;
    if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right) step = 1;
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Left) step = -1;
    const int count = static_cast<int>(buttons_->buttons().size());
    const int id = buttons_->id(qobject_cast<QAbstractButton*>(watched));
    if (step == 0 || id < 0 || count == 0) return false;
    QAbstractButton* next = buttons_->button((id + step + count) % count);
    next->setFocus(Qt::TabFocusReason);
    next->click();
    return true;
  }

 private:
  QButtonGroup* buttons_;
};

// A Windows radio group: one tab stop, on the checked button (the first when
// none is), and the arrow keys move the check between the buttons.
class RadioGroupPeer : public WidgetPeer {
 public:
  using Control = TRadioGroup;
  RadioGroupPeer(TRadioGroup& group, QWidget* parent)
      : WidgetPeer(group, new QGroupBox(parent)),
        group_(group),
        buttons_(new QButtonGroup(widget_)) {
    // The box itself takes no focus; its buttons do.
    widget_->setFocusPolicy(Qt::NoFocus);
    arrows_ = new RadioArrows(buttons_, widget_);
    QObject::connect(buttons_, &QButtonGroup::idToggled, [this](int id, bool checked) {
      if (checked && !showing_) group_.userSelected(id);
      placeTabStop();
    });
  }

 protected:
  void update(Change what) override {
    auto* box = static_cast<QGroupBox*>(widget_.data());
    switch (what) {
      case Change::Caption:
        box->setTitle(qs(group_.Caption()));
        // Left unnamed, a box inside a box is called by the outer one's title.
        box->setAccessibleName(qs(group_.Caption()));
        break;
      case Change::Items:
        rebuild();
        break;
      case Change::ItemIndex:
        showIndex();
        break;
      case Change::Bounds:
        placeItems();
        break;
      default:
        break;
    }
  }

 public:
  void changed(Change what) override {
    WidgetPeer::changed(what);
    if (what == Change::Bounds) placeItems();
  }

 private:
  void rebuild() {
    for (QAbstractButton* b : buttons_->buttons()) delete b;
    int id = 0;
    for (const auto& item : group_.Items()) {
      auto* radio = new QRadioButton(qs(item), widget_);
      radio->installEventFilter(arrows_);
      buttons_->addButton(radio, id++);
      radio->show();
    }
    placeItems();
    showIndex();
  }
  // One column, the items spread evenly over the area under the caption.
  void placeItems() {
    const auto radios = buttons_->buttons();
    if (radios.isEmpty()) return;
    const int contentTop = widget_->contentsRect().top() + 2;
    for (QAbstractButton* b : radios) {
      const TRect r = group_.ItemBounds(buttons_->id(b), contentTop);
      b->setGeometry(r.left, r.top, r.width, r.height);
    }
  }
  void showIndex() {
    showing_ = true;
    buttons_->setExclusive(false);
    for (QAbstractButton* b : buttons_->buttons())
      b->setChecked(buttons_->id(b) == group_.ItemIndex());
    buttons_->setExclusive(true);
    showing_ = false;
    placeTabStop();
  }
  void placeTabStop() {
    const auto radios = buttons_->buttons();
    QAbstractButton* stop = buttons_->checkedButton();
    if (stop == nullptr && !radios.isEmpty()) stop = buttons_->button(0);
    for (QAbstractButton* b : radios)
      b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
  }

  TRadioGroup& group_;
  QButtonGroup* buttons_;
  RadioArrows* arrows_ = nullptr;
  bool showing_ = false;
};

// The time as the Windows picker edits it: one tab stop; Left and Right go
// from field to field, Up and Down change the field.
class TimeEdit : public QTimeEdit {
 public:
  using QTimeEdit::QTimeEdit;

 protected:
  // Past QAbstractSpinBox's own, which walks the fields: Tab leaves the picker.
  bool focusNextPrevChild(bool next) override {
    return QWidget::focusNextPrevChild(next);  // NOLINT(bugprone-parent-virtual-call)
  }
  void keyPressEvent(QKeyEvent* event) override {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && mods == Qt::NoModifier) {
      const int step = event->key() == Qt::Key_Right ? 1 : -1;
      const int index = std::clamp(currentSectionIndex() + step, 0, sectionCount() - 1);
      setCurrentSectionIndex(index);
      setSelectedSection(currentSection());
      event->accept();
      return;
    }
    // Tab is the window's, not a walk through the fields.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
      event->ignore();
      return;
    }
    QTimeEdit::keyPressEvent(event);
  }
  void focusInEvent(QFocusEvent* event) override {
    QTimeEdit::focusInEvent(event);
    // Each entry starts on the first field, selected, as the Windows picker does.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
      setCurrentSectionIndex(0);
      setSelectedSection(currentSection());
    }
  }
};

class TimePickerPeer : public WidgetPeer {
 public:
  using Control = TDateTimePicker;
  TimePickerPeer(TDateTimePicker& picker, QWidget* parent)
      : WidgetPeer(picker, new TimeEdit(parent)), picker_(picker) {
    QTimeEdit* edit = timeEdit();
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1String(" t")).remove(QLatin1String("t ")).remove(QLatin1Char('t'));
    edit->setDisplayFormat(format.trimmed());
    QObject::connect(edit, &QTimeEdit::timeChanged, [this](QTime time) {
      picker_.userChangedTime(time.hour(), time.minute(), time.second(), time.msec());
    });
  }

 protected:
  void update(Change what) override {
    if (what != Change::Value) return;
    const DateParts p = DecodeDateTime(picker_.DateTime());
    const QSignalBlocker block(timeEdit());
    timeEdit()->setTime(QTime(p.hour, p.minute, p.second, p.millisecond));
  }

 private:
  QTimeEdit* timeEdit() const { return static_cast<QTimeEdit*>(widget_.data()); }
  TDateTimePicker& picker_;
};

// --- folder list ------------------------------------------------------------

// A click is a left press on the list released over the list, as the
// framework's tree view has it; a double click raises one, for its first click.
// Only a left press on an entry's text selects that entry (or, on the selected
// one, starts editing it); a press below the entries, right of the text or in
// the indent, and any right or middle press, leaves the selection alone.
class FolderListWidget : public QTreeWidget {
 public:
  FolderListWidget(TTreeView& tree, QWidget* parent) : QTreeWidget(parent), tree_(tree) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) leftPressed_ = true;
    if (event->button() == Qt::LeftButton && onEntryText(event->position().toPoint())) {
      QTreeWidget::mousePressEvent(event);
      return;
    }
    swallowed_ = true;
    setFocus(Qt::MouseFocusReason);
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // Dragging from a swallowed press must not select what it passes over.
    if (swallowed_) return event->accept();
    QTreeWidget::mouseMoveEvent(event);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && onEntryText(event->position().toPoint())) {
      swallowed_ = false;
      QTreeWidget::mouseDoubleClickEvent(event);
    } else {
      swallowed_ = true;
      setFocus(Qt::MouseFocusReason);
    }
    if (event->button() == Qt::LeftButton) {
      leftPressed_ = false;
      afterDoubleClick_ = true;
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (swallowed_) {
      event->accept();
    } else {
      QTreeWidget::mouseReleaseEvent(event);
    }
    if (event->buttons() == Qt::NoButton) swallowed_ = false;
    if (event->button() != Qt::LeftButton) return;
    const bool click = leftPressed_ && !afterDoubleClick_ &&
                       viewport()->rect().contains(event->position().toPoint());
    leftPressed_ = false;
    afterDoubleClick_ = false;
    if (click) tree_.Click();
  }

 private:
  // The entry's label: its text and a small margin, not the whole row.
  bool onEntryText(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) return false;
    const QRect cell = visualRect(index);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int textWidth = fontMetrics().horizontalAdvance(index.data().toString());
    const int left = cell.left();
    const int right = cell.left() + textWidth + 2 * margin;
    return pos.x() >= left && pos.x() <= std::max(right, left + 2 * margin);
  }

  TTreeView& tree_;
  bool leftPressed_ = false;
  bool afterDoubleClick_ = false;
  bool swallowed_ = false;
};

class TreeViewPeer : public WidgetPeer {
 public:
  using Control = TTreeView;
  TreeViewPeer(TTreeView& tree, QWidget* parent)
      : WidgetPeer(tree, new FolderListWidget(tree, parent)), tree_(tree) {
    QTreeWidget* list = widget();
    list->setHeaderHidden(true);
    // Entries stand one indent in from the edge, as the framework's tree view
    // draws its top level; none has children to expand.
    list->setRootIsDecorated(true);
    list->setItemsExpandable(false);
    list->setIndentation(tree.Indent());
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    if (tree.HideSelection()) {
      QPalette palette = list->palette();
      palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Base));
      palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                       palette.color(QPalette::Text));
      list->setPalette(palette);
    }
    QObject::connect(list, &QTreeWidget::currentItemChanged,
                     [this](QTreeWidgetItem* current) { tree_.userSelected(nodeOf(current)); });
    QObject::connect(list, &QTreeWidget::itemChanged, [this](QTreeWidgetItem* item) {
      if (TTreeNode* node = nodeOf(item)) tree_.userEditedText(node, utf8(item->text(0)));
    });
  }

 protected:
  void update(Change what) override {
    if (what != Change::Items) return;
    QTreeWidget* list = widget();
    const QSignalBlocker block(list);
    for (int i = list->topLevelItemCount(); i < tree_.Items().Count(); ++i) {
      auto* item = new QTreeWidgetItem(list, QStringList{qs(tree_.Items()[i]->Text())});
      item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
  }

 private:
  QTreeWidget* widget() const { return static_cast<QTreeWidget*>(widget_.data()); }
  TTreeNode* nodeOf(QTreeWidgetItem* item) const {
    if (item == nullptr) return nullptr;
    const int index = widget()->indexOfTopLevelItem(item);
    return index >= 0 && index < tree_.Items().Count() ? tree_.Items()[index] : nullptr;
  }
  TTreeView& tree_;
};

// --- timer ------------------------------------------------------------------

// QTimer coalesces: a tick that could not be delivered in time is delivered
// once, later, never queued up; and the nested loop of a modal box delivers
// ticks too. Precise, because a coarse one-second timer may stray by 50 ms
// and the clock would now and then skip a second or show one twice.
class TimerPeer final : public ControlPeer {
 public:
  explicit TimerPeer(TTimer& timer) : timer_(timer) {
    qtimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&qtimer_, &QTimer::timeout, [this] { timer_.Tick(); });
    changed(Change::Timer);
  }
  void changed(Change what) override {
    if (what != Change::Timer) return;
    if (!timer_.Running()) {
      qtimer_.stop();
      return;
    }
    if (qtimer_.interval() != timer_.Interval() || !qtimer_.isActive())
      qtimer_.start(timer_.Interval());
  }

 private:
  TTimer& timer_;
  QTimer qtimer_;
};

// --- the back end -----------------------------------------------------------

// The shell list view's peer lives in a file of its own.
struct ShellListViewPeerMaker {
  using Control = TShellListView;
  static std::unique_ptr<ControlPeer> make(TShellListView& view, QWidget* parent) {
    return makeShellListViewPeer(view, parent);
  }
};

using Peers = PeerTable<ControlPeer, ShellListViewPeerMaker, TreeViewPeer, MemoPeer, EditPeer,
                        ButtonPeer, RadioGroupPeer, GroupBoxPeer, TimePickerPeer, LabelPeer>;

// The tab chain runs through the whole window. A radio group takes focus
// through its buttons; all of them are in the chain, and Tab stops at the one
// whose policy says so at the time.
void chainTabOrder(const TWinControl& form) {
  QWidget* previous = nullptr;
  forEachInTabOrder(form, [&previous](TControl& control) {
    auto* peer = dynamic_cast<WidgetPeer*>(control.peer());
    if (control.TabOrder() < 0 || peer == nullptr) return;
    QWidget* w = peer->widget();
    QList<QWidget*> stops{w};
    if (w->focusPolicy() == Qt::NoFocus)
      stops = w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* stop : stops) {
      if (stop->focusPolicy() == Qt::NoFocus) continue;
      if (previous != nullptr) QWidget::setTabOrder(previous, stop);
      previous = stop;
    }
  });
}

class QtUiBackend : public UiBackend {
 public:
  QtUiBackend() {
    // The layout's font is not on this desktop; an Arial-metric one comes
    // closest, with the CJK font for the Chinese captions.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                QStringLiteral("Noto Sans CJK SC")});
  }

  void realize(TForm& form) override {
    form.attachPeer(std::make_unique<FormPeer>(form));
    realizeControls<ControlPeer>(
        form, [](TControl& c) { return Peers::make(c, parentWidgetOf(c)); },
        [](TControl&, ControlPeer& peer) {
          if (auto* widgetPeer = dynamic_cast<WidgetPeer*>(&peer)) widgetPeer->syncAll();
        });
    chainTabOrder(form);
    for (TComponent* c : form.Components())
      if (auto* timer = dynamic_cast<TTimer*>(c))
        timer->attachPeer(std::make_unique<TimerPeer>(*timer));
  }

  void showErrorBox(const ErrorBox& box) override {
    QMessageBox message(box.warning ? QMessageBox::Warning : QMessageBox::Critical, qs(box.caption),
                        qs(box.text), QMessageBox::Ok, QApplication::activeWindow());
    message.setWindowModality(Qt::ApplicationModal);
    message.exec();
  }

  int run(TForm& mainForm) override {
    auto* peer = dynamic_cast<WidgetPeer*>(mainForm.peer());
    if (peer == nullptr) return 1;
    QWidget* window = peer->widget();
    const TRect r = mainForm.WindowRect();
    window->move(r.left, r.top);
    window->show();
    return QApplication::exec();
  }

  void runBusy(const std::function<void()>& work, const std::function<void()>& refresh) override {
    busy_.run(work, refresh);
  }
  void wakeBusy() override { busy_.wake(); }

 private:
  Busy busy_;
};

}  // namespace
}  // namespace qtui

std::unique_ptr<UiBackend> makeQtUiBackend() {
  return std::make_unique<qtui::QtUiBackend>();
}
