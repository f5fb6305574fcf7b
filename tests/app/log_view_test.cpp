// The deletion log's view: the tail at the bottom, wrapping, scrolling back,
// copying and what a screen reader gets, on its own and in the real window.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "platform/qt/log_view_qt.h"
#include "tests/support/form_harness.h"

namespace {

using qtui::LogView;

std::vector<std::string> numbered(std::size_t from, std::size_t count) {
  std::vector<std::string> lines;
  for (std::size_t i = from; i < from + count; ++i)
    lines.push_back("/srv/share/daily/05/doc" + std::to_string(i) + ".txt");
  return lines;
}

std::string joined(const std::vector<std::string>& lines, std::size_t first, std::size_t last) {
  std::string text;
  for (std::size_t i = first; i <= last; ++i) text += (i > first ? "\n" : "") + lines[i];
  return text;
}

class LogViewTest : public ::testing::Test {
 protected:
  LogViewTest() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    view_.setFont(font);
    view_.resize(400, 133);
  }

  void append(const std::vector<std::string>& batch) {
    lines_.insert(lines_.end(), batch.begin(), batch.end());
    view_.linesAppended();
  }
  void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&view_, &press);
  }
  void click(std::size_t line, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPoint at = pointOn(line);
    QMouseEvent press(QEvent::MouseButtonPress, at, view_.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, modifiers);
    QApplication::sendEvent(&view_, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view_.mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, modifiers);
    QApplication::sendEvent(&view_, &release);
  }
  // The middle of a painted line, found by walking down the widget.
  QPoint pointOn(std::size_t line) {
    int first = -1, last = -1;
    for (int y = 0; y < view_.height(); ++y) {
      if (view_.offsetAt(QPoint(10, y)) < 0) continue;
      if (view_.lineAtOffset(view_.offsetAt(QPoint(10, y))) != line) continue;
      if (first < 0) first = y;
      last = y;
    }
    EXPECT_GE(first, 0) << "line " << line << " is not on screen";
    return QPoint(10, (first + last) / 2);
  }
  std::size_t lastPainted() const { return view_.paintedLines().back(); }
  std::size_t firstPainted() const { return view_.paintedLines().front(); }

  std::vector<std::string> lines_;
  LogView view_{lines_};
};

TEST_F(LogViewTest, AFewLinesStandAtTheTopAndTheTailFollowsAtTheBottom) {
  EXPECT_TRUE(view_.paintedLines().empty());
  append(numbered(0, 3));
  EXPECT_EQ(view_.paintedLines(), (std::vector<std::size_t>{0, 1, 2}));

  for (int batch = 0; batch < 10; ++batch) append(numbered(lines_.size(), 100));
  const std::vector<std::size_t> painted = view_.paintedLines();
  ASSERT_GE(painted.size(), 5u);
  EXPECT_LT(painted.size(), 20u) << "only what fits";
  EXPECT_EQ(painted.back(), 1002u);
  for (std::size_t i = 1; i < painted.size(); ++i) EXPECT_EQ(painted[i], painted[i - 1] + 1);
  EXPECT_TRUE(view_.followsEnd());
}

struct WrapCase {
  const char* name;
  std::string unit;  // repeated to make the long line
  int repeat;
};

void PrintTo(const WrapCase& c, std::ostream* os) {
  *os << c.name;
}

class LogViewWrap : public LogViewTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(LogViewWrap, ALongLineTakesSeveralRowsAndPushesOthersOut) {
  const WrapCase& c = GetParam();
  append(numbered(0, 50));
  const std::size_t shortLinesShown = view_.paintedLines().size();
  std::string text = "/srv/share/daily/05/";
  for (int i = 0; i < c.repeat; ++i) text += c.unit;
  append({"short", text});
  EXPECT_EQ(view_.rowsOf(50), 1);
  const int rows = view_.rowsOf(51);
  EXPECT_GE(rows, 3) << text;
  EXPECT_EQ(lastPainted(), 51u);
  EXPECT_LT(view_.paintedLines().size(), shortLinesShown)
      << "the wrapped rows take the room of other lines";

  // Narrower: more rows.
  view_.resize(200, 133);
  EXPECT_GT(view_.rowsOf(51), rows);
  EXPECT_EQ(lastPainted(), 51u);
}

INSTANTIATE_TEST_SUITE_P(Texts, LogViewWrap,
                         ::testing::Values(WrapCase{"Chinese", "财务部旧账", 60},
                                           WrapCase{"LatinWords", "old report ", 60},
                                           WrapCase{"PathWithoutBlanks", "abcdefghij", 60}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogViewTest, ScrolledBackItStaysWhileLinesComeAndEndFollowsAgain) {
  append(numbered(0, 1000));
  view_.scrollRows(-10);
  EXPECT_FALSE(view_.followsEnd());
  EXPECT_EQ(lastPainted(), 989u);
  append(numbered(1000, 500));
  EXPECT_EQ(lastPainted(), 989u) << "the user's place is kept";

  key(Qt::Key_Down);
  EXPECT_EQ(lastPainted(), 990u);
  key(Qt::Key_Up);
  key(Qt::Key_Up);
  EXPECT_EQ(lastPainted(), 988u);
  const std::size_t page = view_.paintedLines().size();
  key(Qt::Key_PageUp);
  EXPECT_LT(lastPainted(), 988u - page / 2);
  EXPECT_GT(lastPainted(), 988u - page);

  key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(firstPainted(), 0u);
  key(Qt::Key_Up);
  EXPECT_EQ(firstPainted(), 0u) << "nothing above the first line";
  key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_TRUE(view_.followsEnd());
  EXPECT_EQ(lastPainted(), 1499u);
  append(numbered(1500, 1));
  EXPECT_EQ(lastPainted(), 1500u);

  // A wheel step back, then the keys down to the end: following again.
  QWheelEvent wheel(QPointF(10, 10), view_.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&view_, &wheel);
  const std::size_t back = 1500u - lastPainted();
  EXPECT_EQ(back, static_cast<std::size_t>(QApplication::wheelScrollLines()));
  for (std::size_t i = 0; i < back; ++i) key(Qt::Key_Down);
  EXPECT_TRUE(view_.followsEnd());
  append(numbered(1501, 1));
  EXPECT_EQ(lastPainted(), 1501u);
}

TEST_F(LogViewTest, ScrollingBackThroughAWrappedLineGoesRowByRow) {
  append(numbered(0, 20));
  append({std::string(400, 'x')});
  const int rows = view_.rowsOf(20);
  ASSERT_GE(rows, 3);
  for (int i = 1; i < rows; ++i) {
    view_.scrollRows(-1);
    EXPECT_EQ(lastPainted(), 20u) << "row " << i;
  }
  view_.scrollRows(-1);
  EXPECT_EQ(lastPainted(), 19u);
  view_.scrollRows(1);
  EXPECT_EQ(lastPainted(), 20u);
  EXPECT_FALSE(view_.followsEnd()) << "the long line's last rows are still below";
  view_.scrollRows(rows);
  EXPECT_TRUE(view_.followsEnd());
}

TEST_F(LogViewTest, CopyAllTakesEveryLine) {
  append(numbered(0, 2000));
  append({"/srv/share/daily/技术部/locked.db　日期：[2026-12-21]　删除失败：Permission denied"});
  const QString all = QString::fromStdString(joined(lines_, 0, lines_.size() - 1));

  QApplication::clipboard()->clear();
  view_.copyAll();
  EXPECT_EQ(QApplication::clipboard()->text(), all);

  // Ctrl+C with nothing selected copies everything too.
  QApplication::clipboard()->clear();
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), all);

  // From the right button's menu.
  QApplication::clipboard()->clear();
  const std::unique_ptr<QMenu> menu(view_.createContextMenu());
  QAction* copyAll = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == QStringLiteral("复制全部")) copyAll = a;
  ASSERT_NE(copyAll, nullptr);
  copyAll->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), all);
}

TEST_F(LogViewTest, ClickAndShiftClickSelectWholeLinesAndCtrlCCopiesThem) {
  view_.show();
  append(numbered(0, 100));
  const std::vector<std::size_t> painted = view_.paintedLines();
  const std::size_t a = painted[2], b = painted[5];
  click(b);
  click(a, Qt::ShiftModifier);
  ASSERT_TRUE(view_.hasSelection());
  EXPECT_EQ(view_.selectionFirst(), a);
  EXPECT_EQ(view_.selectionLast(), b);
  QApplication::clipboard()->clear();
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), joined(lines_, a, b));

  // A plain click starts over; Ctrl+A takes every line.
  click(a);
  EXPECT_EQ(view_.selectedText().toStdString(), lines_[a]);
  key(Qt::Key_A, Qt::ControlModifier);
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), joined(lines_, 0, 99));
}

TEST_F(LogViewTest, DraggingSelectsTheLinesPassedAndScrollsPastTheTopEdge) {
  view_.show();
  append(numbered(0, 100));
  const std::size_t first = firstPainted() + 1, last = lastPainted();
  const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(type, at, view_.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&view_, &e);
  };
  send(QEvent::MouseButtonPress, pointOn(last), Qt::LeftButton);
  send(QEvent::MouseMove, pointOn(first), Qt::LeftButton);
  EXPECT_EQ(view_.selectedText().toStdString(), joined(lines_, first, last));
  send(QEvent::MouseMove, QPoint(10, -5), Qt::LeftButton);
  EXPECT_FALSE(view_.followsEnd());
  EXPECT_EQ(view_.selectionFirst(), firstPainted());
  EXPECT_LT(view_.selectionFirst(), first - 1);
  send(QEvent::MouseButtonRelease, QPoint(10, -5), Qt::NoButton);
  EXPECT_EQ(view_.selectionLast(), last);
}

TEST_F(LogViewTest, ScreenReadersGetTheNameTheVisibleLinesAndTheWholeText) {
  view_.setAccessibleName(QStringLiteral("删除日志"));
  append(numbered(0, 300));
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view_);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::EditableText);
  EXPECT_TRUE(a->state().readOnly);
  EXPECT_TRUE(a->state().focusable);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("删除日志"));
  const std::vector<std::size_t> painted = view_.paintedLines();
  EXPECT_EQ(a->text(QAccessible::Value).toStdString(),
            joined(lines_, painted.front(), painted.back()));

  QAccessibleTextInterface* text = a->textInterface();
  ASSERT_NE(text, nullptr);
  const std::string all = joined(lines_, 0, 299);
  EXPECT_EQ(text->characterCount(), static_cast<int>(all.size()));
  EXPECT_EQ(text->text(0, text->characterCount()).toStdString(), all);
  // Later lines extend what was built.
  append({"财务部/旧账.xls"});
  EXPECT_EQ(text->text(0, text->characterCount()).toStdString(), all + "\n财务部/旧账.xls");

  int start = 0, end = 0;
  EXPECT_EQ(text->textAtOffset(view_.lineOffset(7) + 2, QAccessible::LineBoundary, &start, &end)
                .trimmed()
                .toStdString(),
            lines_[7]);
  view_.selectLines(3, 4);
  ASSERT_EQ(text->selectionCount(), 1);
  text->selection(0, &start, &end);
  EXPECT_EQ(text->text(start, end).toStdString(), joined(lines_, 3, 4));
}

// The real window: Memo1 is drawn by the view, in the window's font.
TEST(LogViewWindow, TheMemoShowsItsTailInTheWindowsFont) {
  FormHarness harness(std::nullopt);
  harness.create();
  harness.show();
  auto* view = qobject_cast<LogView*>(harness.widget("Memo1"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->font(), harness.widget("Button1")->font());
  EXPECT_EQ(view->geometry(), QRect(2, 15, 780, 133));
  EXPECT_TRUE(view->focusPolicy() & Qt::TabFocus);
  const auto& lines = harness.form().Memo1.Lines();
  for (int batch = 0; batch < 5; ++batch)
    harness.form().Memo1.AppendLines(numbered(lines.size(), 1000));
  EXPECT_EQ(view->lineCount(), 5000u);
  EXPECT_EQ(view->paintedLines().back(), 4999u);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(view);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("删除日志"));
}

}  // namespace
