#include "platform/qt/log_view_qt.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace qtui {

namespace {

// As a plain text box keeps its text off the frame.
constexpr int kHorizontalMargin = 4;
constexpr int kVerticalMargin = 2;
// Laid-out lines kept between paints: a few screens' worth.
constexpr std::size_t kLaidLines = 512;

QString displayText(const std::string& line) {
  QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  // A line break inside a line is a row break, not a new line.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return text;
}

bool isNavigationKey(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    default:
      return e->matches(QKeySequence::MoveToStartOfDocument) ||
             e->matches(QKeySequence::MoveToEndOfDocument);
  }
}

}  // namespace

struct LogView::Laid {
  QTextLayout layout;
  int height = 0;
  // Where row r ends, from the top of the line.
  int rowBottom(int row) const {
    return row + 1 < layout.lineCount() ? static_cast<int>(layout.lineAt(row + 1).y()) : height;
  }
};

// --- screen readers ---------------------------------------------------------

namespace {

class LogViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit LogViewAccessible(LogView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return view()->visibleText();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  // Selections are whole lines, and there is at most one.
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || !view()->hasSelection()) return;
    *start = view()->lineOffset(view()->selectionFirst());
    *end = view()->lineEndOffset(view()->selectionLast());
  }
  int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) view()->clearSelection();
  }
  void setSelection(int index, int start, int end) override {
    if (index != 0 || view()->lineCount() == 0) return;
    view()->selectLines(view()->lineAtOffset(start),
                        view()->lineAtOffset(std::max(start, end - 1)));
  }
  int cursorPosition() const override {
    return view()->hasSelection() ? view()->lineOffset(view()->selectionLast()) : 0;
  }
  void setCursorPosition(int position) override {
    if (view()->lineCount() > 0) view()->scrollToLine(view()->lineAtOffset(position));
  }
  QString text(int start, int end) const override {
    const QString& all = view()->fullText();
    start = std::clamp(start, 0, static_cast<int>(all.size()));
    end = end < 0 ? static_cast<int>(all.size())
                  : std::clamp(end, start, static_cast<int>(all.size()));
    return all.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(view()->fullText().size()); }
  QRect characterRect(int offset) const override { return view()->characterRect(offset); }
  int offsetAtPoint(const QPoint& point) const override {
    return view()->offsetAt(view()->mapFromGlobal(point));
  }
  void scrollToSubstring(int start, int) override {
    if (view()->lineCount() > 0) view()->scrollToLine(view()->lineAtOffset(start));
  }
  QString attributes(int offset, int* start, int* end) const override {
    (void)offset;
    *start = 0;
    *end = characterCount();
    return {};
  }

 private:
  LogView* view() const { return static_cast<LogView*>(widget()); }
};

QAccessibleInterface* accessibleFor(const QString& key, QObject* object) {
  if (key == QLatin1String(LogView::staticMetaObject.className()) && object != nullptr &&
      object->isWidgetType())
    return new LogViewAccessible(static_cast<LogView*>(object));
  return nullptr;
}

}  // namespace

// --- the view ---------------------------------------------------------------

LogView::LogView(const std::vector<std::string>& lines, QWidget* parent)
    : QFrame(parent), lines_(lines) {
  static const bool factoryInstalled = (QAccessible::installFactory(accessibleFor), true);
  (void)factoryInstalled;
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  count_ = lines_.size();
}

LogView::~LogView() = default;

void LogView::linesAppended() {
  const std::size_t n = lines_.size();
  if (n < count_) {
    // Only growth is expected; anything else starts over.
    laid_.clear();
    fullText_.clear();
    offsets_.clear();
    follow_ = true;
    hasSelection_ = false;
  }
  count_ = n;
  update();
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::VisibleDataChanged);
    QAccessible::updateAccessibility(&event);
  }
  emit appended();
}

QRect LogView::textArea() const {
  return contentsRect().adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin,
                                 -kVerticalMargin);
}

const QTextLayout& LogView::layoutOf(std::size_t line) const {
  const int width = std::max(1, textArea().width());
  if (width != laidWidth_) {
    laid_.clear();
    laidWidth_ = width;
  }
  if (auto it = laid_.find(line); it != laid_.end()) return it->second->layout;

  auto laid = std::make_unique<Laid>();
  QTextLayout& layout = laid->layout;
  layout.setText(displayText(lines_[line]));
  layout.setFont(font());
  QTextOption option;
  // CJK breaks between characters, Latin at word boundaries, and a path with
  // no break opportunity wherever the width ends.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  int y = 0;
  layout.beginLayout();
  for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
    row.setLeadingIncluded(true);
    row.setLineWidth(width);
    row.setPosition(QPointF(0, y));
    y += static_cast<int>(std::ceil(row.height()));
  }
  layout.endLayout();
  laid->height = std::max(y, fontMetrics().lineSpacing());
  return laid_.emplace(line, std::move(laid)).first->second->layout;
}

int LogView::heightOf(std::size_t line) const {
  layoutOf(line);
  return laid_.at(line)->height;
}

int LogView::rowsOf(std::size_t line) const {
  return line < count_ ? std::max(1, layoutOf(line).lineCount()) : 0;
}

// Bottom up from the anchored row; when that leaves room above line 0, top
// down from line 0 instead, as a text box with little text shows it.
LogView::View LogView::computeView() const {
  View view;
  if (count_ == 0) return view;
  // Dropped here only, so the layouts of one view stay put while it is built.
  if (laid_.size() >= kLaidLines) laid_.clear();
  const QRect area = textArea();
  const std::size_t last = follow_ ? count_ - 1 : std::min(anchorLine_, count_ - 1);
  const int rows = rowsOf(last);
  const int cut = follow_ ? 0 : std::clamp(anchorCut_, 0, rows - 1);
  layoutOf(last);
  const Laid& laid = *laid_.at(last);
  int top = area.bottom() + 1 - laid.rowBottom(rows - 1 - cut);
  view.lines.push_back({last, top, laid.height});
  std::size_t line = last;
  while (top > area.top() && line > 0) {
    --line;
    const int height = heightOf(line);
    top -= height;
    view.lines.push_back({line, top, height});
  }
  view.atTop = line == 0 && top >= area.top();
  if (view.atTop) {
    view.lines.clear();
    top = area.top();
    for (line = 0; line < count_ && top <= area.bottom(); ++line) {
      const int height = heightOf(line);
      view.lines.push_back({line, top, height});
      top += height;
    }
  } else {
    std::reverse(view.lines.begin(), view.lines.end());
  }
  return view;
}

bool LogView::endVisible(const View& view) const {
  if (count_ == 0 || view.lines.empty()) return true;
  const Placed& last = view.lines.back();
  return last.line == count_ - 1 && last.top + last.height <= textArea().bottom() + 1;
}

// Back at the end means following it again.
void LogView::settle() {
  if (!follow_ && endVisible(computeView())) follow_ = true;
  update();
}

std::vector<std::size_t> LogView::paintedLines() const {
  std::vector<std::size_t> result;
  for (const Placed& p : computeView().lines) result.push_back(p.line);
  return result;
}

void LogView::scrollRows(int rows) {
  if (count_ == 0 || rows == 0) return;
  const View view = computeView();
  if (rows < 0) {
    if (view.atTop) return;
    if (follow_) {
      follow_ = false;
      anchorLine_ = count_ - 1;
      anchorCut_ = 0;
    }
    anchorCut_ = std::clamp(anchorCut_, 0, rowsOf(anchorLine_) - 1);
    for (; rows < 0; ++rows) {
      if (anchorCut_ + 1 < rowsOf(anchorLine_)) {
        ++anchorCut_;
      } else if (anchorLine_ > 0) {
        --anchorLine_;
        anchorCut_ = 0;
      } else {
        break;
      }
    }
  } else {
    if (follow_) return;
    if (view.atTop) {
      // Anchor on the last row wholly on screen, so the first step shows.
      const int bottom = textArea().bottom() + 1;
      for (auto p = view.lines.rbegin(); p != view.lines.rend(); ++p) {
        const Laid& laid = (layoutOf(p->line), *laid_.at(p->line));
        const int n = rowsOf(p->line);
        int row = n - 1;
        while (row >= 0 && p->top + laid.rowBottom(row) > bottom) --row;
        if (row < 0) continue;
        anchorLine_ = p->line;
        anchorCut_ = n - 1 - row;
        break;
      }
    }
    anchorCut_ = std::clamp(anchorCut_, 0, rowsOf(anchorLine_) - 1);
    for (; rows > 0; --rows) {
      if (anchorCut_ > 0) {
        --anchorCut_;
      } else if (anchorLine_ + 1 < count_) {
        ++anchorLine_;
        anchorCut_ = rowsOf(anchorLine_) - 1;
      } else {
        break;
      }
    }
  }
  settle();
}

void LogView::scrollToStart() {
  if (count_ == 0) return;
  follow_ = false;
  anchorLine_ = 0;
  anchorCut_ = rowsOf(0) - 1;
  settle();
}

void LogView::scrollToEnd() {
  follow_ = true;
  update();
}

void LogView::scrollToLine(std::size_t line) {
  if (line >= count_) return;
  const View view = computeView();
  const QRect area = textArea();
  for (const Placed& p : view.lines)
    if (p.line == line && p.top >= area.top() && p.top + p.height <= area.bottom() + 1) return;
  follow_ = false;
  anchorLine_ = line;
  anchorCut_ = 0;
  settle();
}

int LogView::pageRows() const {
  return std::max(1, textArea().height() / std::max(1, fontMetrics().lineSpacing()) - 1);
}

bool LogView::lineAt(const QPoint& pos, bool clamp, std::size_t* line) const {
  const View view = computeView();
  if (view.lines.empty()) return false;
  for (const Placed& p : view.lines) {
    if (pos.y() >= p.top && pos.y() < p.top + p.height) {
      *line = p.line;
      return true;
    }
  }
  if (!clamp) return false;
  *line = pos.y() < view.lines.front().top ? view.lines.front().line : view.lines.back().line;
  return true;
}

// --- selection and copy -----------------------------------------------------

void LogView::selectLines(std::size_t anchor, std::size_t current) {
  if (count_ == 0) return;
  hasSelection_ = true;
  selectionAnchor_ = std::min(anchor, count_ - 1);
  selectionCurrent_ = std::min(current, count_ - 1);
  selectionChanged();
}

void LogView::selectAll() {
  if (count_ > 0) selectLines(0, count_ - 1);
}

void LogView::clearSelection() {
  if (!hasSelection_) return;
  hasSelection_ = false;
  selectionChanged();
}

void LogView::selectionChanged() {
  update();
  if (QAccessible::isActive()) {
    QAccessibleTextSelectionEvent event(this, hasSelection_ ? lineOffset(selectionFirst()) : 0,
                                        hasSelection_ ? lineEndOffset(selectionLast()) : 0);
    QAccessible::updateAccessibility(&event);
  }
}

std::size_t LogView::selectionFirst() const {
  return std::min(selectionAnchor_, selectionCurrent_);
}
std::size_t LogView::selectionLast() const {
  return std::max(selectionAnchor_, selectionCurrent_);
}

QString LogView::selectedText() const {
  if (!hasSelection_) return {};
  QString text;
  for (std::size_t i = selectionFirst(); i <= selectionLast(); ++i) {
    if (i > selectionFirst()) text += QLatin1Char('\n');
    text += QString::fromUtf8(lines_[i].data(), static_cast<qsizetype>(lines_[i].size()));
  }
  return text;
}

void LogView::copy() {
  if (hasSelection_)
    QApplication::clipboard()->setText(selectedText());
  else
    copyAll();
}

void LogView::copyAll() {
  QApplication::clipboard()->setText(fullText());
}

QMenu* LogView::createContextMenu() {
  auto* menu = new QMenu(this);
  QAction* copySelected = menu->addAction(QStringLiteral("复制"), this, [this] { copy(); });
  copySelected->setShortcut(QKeySequence::Copy);
  copySelected->setEnabled(hasSelection_);
  menu->addAction(QStringLiteral("复制全部"), this, [this] { copyAll(); })->setEnabled(count_ > 0);
  menu->addSeparator();
  QAction* all = menu->addAction(QStringLiteral("全选"), this, [this] { selectAll(); });
  all->setShortcut(QKeySequence::SelectAll);
  all->setEnabled(count_ > 0);
  return menu;
}

// --- text for screen readers ------------------------------------------------

QString LogView::visibleText() const {
  QString text;
  bool first = true;
  for (const Placed& p : computeView().lines) {
    if (!first) text += QLatin1Char('\n');
    first = false;
    text += QString::fromUtf8(lines_[p.line].data(), static_cast<qsizetype>(lines_[p.line].size()));
  }
  return text;
}

const QString& LogView::fullText() const {
  for (std::size_t i = offsets_.size(); i < count_; ++i) {
    if (i > 0) fullText_ += QLatin1Char('\n');
    offsets_.push_back(static_cast<int>(fullText_.size()));
    fullText_ += QString::fromUtf8(lines_[i].data(), static_cast<qsizetype>(lines_[i].size()));
  }
  return fullText_;
}

int LogView::lineOffset(std::size_t line) const {
  fullText();
  return line < offsets_.size() ? offsets_[line] : static_cast<int>(fullText_.size());
}

int LogView::lineEndOffset(std::size_t line) const {
  fullText();
  return line + 1 < offsets_.size() ? offsets_[line + 1] - 1 : static_cast<int>(fullText_.size());
}

std::size_t LogView::lineAtOffset(int offset) const {
  fullText();
  if (offsets_.empty()) return 0;
  const auto after = std::upper_bound(offsets_.begin(), offsets_.end(), offset);
  return after == offsets_.begin() ? 0 : static_cast<std::size_t>(after - offsets_.begin() - 1);
}

QRect LogView::characterRect(int offset) const {
  if (count_ == 0) return {};
  const std::size_t line = lineAtOffset(offset);
  const int position = offset - lineOffset(line);
  for (const Placed& p : computeView().lines) {
    if (p.line != line) continue;
    const QTextLayout& layout = layoutOf(line);
    const QTextLine row = layout.lineForTextPosition(position);
    if (!row.isValid()) return {};
    const int x = static_cast<int>(row.cursorToX(position));
    const int next = static_cast<int>(row.cursorToX(position + 1));
    const QRect local(textArea().left() + x, p.top + static_cast<int>(row.y()),
                      std::max(1, next - x), static_cast<int>(std::ceil(row.height())));
    return QRect(mapToGlobal(local.topLeft()), local.size());
  }
  return {};
}

int LogView::offsetAt(const QPoint& pos) const {
  std::size_t line = 0;
  if (!lineAt(pos, false, &line)) return -1;
  for (const Placed& p : computeView().lines) {
    if (p.line != line) continue;
    const QTextLayout& layout = layoutOf(line);
    for (int r = 0; r < layout.lineCount(); ++r) {
      const QTextLine row = layout.lineAt(r);
      if (pos.y() < p.top + row.y() + row.height() || r + 1 == layout.lineCount())
        return lineOffset(line) + row.xToCursor(pos.x() - textArea().left());
    }
  }
  return -1;
}

// --- events -----------------------------------------------------------------

bool LogView::event(QEvent* event) {
  // Our keys before any shortcut of the window.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll) ||
        isNavigationKey(key)) {
      event->accept();
      return true;
    }
  }
  return QFrame::event(event);
}

void LogView::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QRect inside = contentsRect();
  painter.setClipRect(inside);
  const QRect area = textArea();
  const QColor text = palette().color(QPalette::Text);
  const QColor selectedText = palette().color(QPalette::HighlightedText);
  for (const Placed& p : computeView().lines) {
    const bool selected = hasSelection_ && p.line >= selectionFirst() && p.line <= selectionLast();
    if (selected)
      painter.fillRect(QRect(inside.left(), p.top, inside.width(), p.height),
                       palette().highlight());
    painter.setPen(selected ? selectedText : text);
    layoutOf(p.line).draw(&painter, QPointF(area.left(), p.top));
  }
}

void LogView::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  settle();
}

void LogView::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    laid_.clear();
    settle();
  }
}

void LogView::wheelEvent(QWheelEvent* event) {
  // Fine-grained wheels send parts of a step: gather them into rows.
  const int perStep = std::max(1, QApplication::wheelScrollLines());
  wheelAngle_ += event->angleDelta().y();
  const int rows = wheelAngle_ * perStep / 120;
  if (rows != 0) {
    wheelAngle_ -= rows * 120 / perStep;
    scrollRows(-rows);
  }
  event->accept();
}

void LogView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    copy();
  } else if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
  } else if (event->matches(QKeySequence::MoveToStartOfDocument)) {
    scrollToStart();
  } else if (event->matches(QKeySequence::MoveToEndOfDocument)) {
    scrollToEnd();
  } else if (event->key() == Qt::Key_Up) {
    scrollRows(-1);
  } else if (event->key() == Qt::Key_Down) {
    scrollRows(1);
  } else if (event->key() == Qt::Key_PageUp) {
    scrollRows(-pageRows());
  } else if (event->key() == Qt::Key_PageDown) {
    scrollRows(pageRows());
  } else {
    QFrame::keyPressEvent(event);
    return;
  }
  event->accept();
}

void LogView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QFrame::mousePressEvent(event);
  std::size_t line = 0;
  if (lineAt(event->position().toPoint(), false, &line)) {
    if (event->modifiers() & Qt::ShiftModifier && hasSelection_)
      selectLines(selectionAnchor_, line);
    else
      selectLines(line, line);
    dragging_ = true;
  } else if (!(event->modifiers() & Qt::ShiftModifier)) {
    clearSelection();
  }
  event->accept();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return QFrame::mouseMoveEvent(event);
  dragPos_ = event->position().toPoint();
  dragSelect();
  // Held past an edge, the drag goes on scrolling as a text box's does.
  const QRect area = textArea();
  if (dragPos_.y() < area.top() || dragPos_.y() > area.bottom()) {
    if (!dragScroll_.isActive()) dragScroll_.start(50, this);
  } else {
    dragScroll_.stop();
  }
  event->accept();
}

void LogView::timerEvent(QTimerEvent* event) {
  if (event->timerId() != dragScroll_.timerId()) return QFrame::timerEvent(event);
  if (!dragging_) return dragScroll_.stop();
  dragSelect();
}

void LogView::dragSelect() {
  const QRect area = textArea();
  if (dragPos_.y() < area.top())
    scrollRows(-1);
  else if (dragPos_.y() > area.bottom())
    scrollRows(1);
  std::size_t line = 0;
  if (lineAt(dragPos_, true, &line) && line != selectionCurrent_)
    selectLines(selectionAnchor_, line);
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QFrame::mouseReleaseEvent(event);
  if (dragging_ && hasSelection_ && QApplication::clipboard()->supportsSelection())
    QApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
  dragging_ = false;
  dragScroll_.stop();
  event->accept();
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
  const std::unique_ptr<QMenu> menu(createContextMenu());
  menu->exec(event->globalPos());
}

}  // namespace qtui
