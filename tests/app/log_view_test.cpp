// The deletion log's view: the tail at the bottom, wrapping, scrolling back,
// copying and what a screen reader gets, on its own and in the real window.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>
#include <random>
#include <string>
#include <vector>

#include "platform/qt/log_view_qt.h"
#include "platform/ui/memo_text.h"
#include "tests/support/form_harness.h"
#include "tests/support/table_rows.h"

namespace {

using qtui::LogView;

// Lines end to end, as the memo takes them.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  // Every line gets its break, the last one too, which is the form AppendJoinedLines is given in
  // these tests.
  for (const std::string& line : lines) text.append(line).push_back('\n');
  return text;
}

// The number in each name makes every line different, so a comparison that is off by one line
// fails. Passing the present line count as the start carries the numbering on across batches.
std::vector<std::string> numbered(std::size_t from, std::size_t count) {
  std::vector<std::string> lines;
  for (std::size_t i = from; i < from + count; ++i)
    lines.push_back("/srv/share/daily/05/doc" + std::to_string(i) + ".txt");
  return lines;
}

// Takes both ends in and puts breaks only between lines. Callers add "\n" themselves when the
// expected text includes the last line's break.
std::string joined(const std::vector<std::string>& lines, std::size_t first, std::size_t last) {
  std::string text;
  for (std::size_t i = first; i <= last; ++i) text += (i > first ? "\n" : "") + lines[i];
  return text;
}

class LogViewTest : public ::testing::Test {
 protected:
  LogViewTest() {
    // A fixed font, pixel size and widget size keep row heights and wrap points from following the
    // desktop's defaults.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    view_.setFont(font);
    view_.resize(400, 133);
  }

  // The text gets the whole batch before the view is told, once, since linesAppended() carries no
  // lines itself. lines_ keeps a plain copy to check against.
  void append(const std::vector<std::string>& batch) {
    for (const std::string& line : batch) text_.add(line);
    lines_.insert(lines_.end(), batch.begin(), batch.end());
    view_.linesAppended();
  }
  // Sent straight to the view, so these tests need neither focus nor an active window.
  void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&view_, &press);
  }
  // At the start of the line, left of its text.
  void click(std::size_t line, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Only the height comes from pointOn(). An x of 1 is left of the first character, so the caret
    // lands in column 0.
    const QPoint at(1, pointOn(line).y());
    QMouseEvent press(QEvent::MouseButtonPress, at, view_.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, modifiers);
    QApplication::sendEvent(&view_, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view_.mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, modifiers);
    QApplication::sendEvent(&view_, &release);
  }
  // The middle of a painted line, found by walking down the widget.
  QPoint pointOn(std::size_t line) {
    // -1 means that no pixel row has matched yet. For a wrapped line, first and last span all its
    // visible rows, so the result is the middle of the whole line.
    int first = -1, last = -1;
    for (int y = 0; y < view_.height(); ++y) {
      if (view_.offsetAt(QPoint(10, y)) < 0) continue;
      if (view_.lineAtOffset(view_.offsetAt(QPoint(10, y))) != line) continue;
      if (first < 0) first = y;
      last = y;
    }
    // A failed EXPECT does not leave the function: a line off screen then gives y = -1, just above
    // the widget.
    EXPECT_GE(first, 0) << "line " << line << " is not on screen";
    return QPoint(10, (first + last) / 2);
  }
  std::size_t lastPainted() const { return view_.paintedLines().back(); }
  std::size_t firstPainted() const { return view_.paintedLines().front(); }

  // What was appended, to compare with.
  std::vector<std::string> lines_;
  MemoText text_;
  // Declared after text_ because it is built from it: members are constructed in this order and
  // destroyed in reverse, so the text outlives the view.
  LogView view_{text_};
};

TEST_F(LogViewTest, AFewLinesStandAtTheTopAndTheTailFollowsAtTheBottom) {
  // An empty memo is one empty line, and every append ends in a line break,
  // after which the caret's empty line follows.
  EXPECT_EQ(view_.paintedLines(), (std::vector<std::size_t>{0}));
  append(numbered(0, 3));
  EXPECT_EQ(view_.paintedLines(), (std::vector<std::size_t>{0, 1, 2, 3}));

  for (int batch = 0; batch < 10; ++batch) append(numbered(lines_.size(), 100));
  const std::vector<std::size_t> painted = view_.paintedLines();
  ASSERT_GE(painted.size(), 5u);
  EXPECT_LT(painted.size(), 20u) << "only what fits";
  // 3 lines and 10 batches of 100 fill the indexes 0 to 1002, which makes the empty line after the
  // last break number 1003.
  EXPECT_EQ(painted.back(), 1003u);
  for (std::size_t i = 1; i < painted.size(); ++i) EXPECT_EQ(painted[i], painted[i - 1] + 1);
  EXPECT_TRUE(view_.followsEnd());
}

struct WrapCase {
  const char* name;
  std::string unit;  // repeated to make the long line
  int repeat;
};

using table_rows::operator<<;

class LogViewWrap : public LogViewTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(LogViewWrap, ALongLineTakesSeveralRowsAndPushesOthersOut) {
  const WrapCase& c = GetParam();
  append(numbered(0, 50));
  // Taken while every line fits on one row, as the measure for how many lines the wrapped one
  // displaces.
  const std::size_t shortLinesShown = view_.paintedLines().size();
  std::string text = "/srv/share/daily/05/";
  for (int i = 0; i < c.repeat; ++i) text += c.unit;
  append({"short", text});
  EXPECT_EQ(view_.rowsOf(50), 1);
  const int rows = view_.rowsOf(51);
  EXPECT_GE(rows, 3) << text;
  EXPECT_EQ(lastPainted(), 52u);
  EXPECT_LT(view_.paintedLines().size(), shortLinesShown)
      << "the wrapped rows take the room of other lines";

  // Narrower: more rows.
  view_.resize(200, 133);
  // Half the width has to wrap the line anew, and the view must still show its end afterwards.
  EXPECT_GT(view_.rowsOf(51), rows);
  EXPECT_EQ(lastPainted(), 52u);
}

// The three texts break in different ways: Chinese between characters, Latin words at blanks, and
// the path with no blank to break at. At 60 repeats they add 300, 660 and 600 characters, far more
// than one row holds.
INSTANTIATE_TEST_SUITE_P(Texts, LogViewWrap,
                         ::testing::Values(WrapCase{"Chinese", "财务部旧账", 60},
                                           WrapCase{"LatinWords", "old report ", 60},
                                           WrapCase{"PathWithoutBlanks", "abcdefghij", 60}),
                         table_rows::RowName());

TEST_F(LogViewTest, ScrolledBackItStaysWhileLinesComeAndEndFollowsAgain) {
  append(numbered(0, 1000));
  view_.scrollRows(-10);
  EXPECT_FALSE(view_.followsEnd());
  EXPECT_EQ(lastPainted(), 990u);
  append(numbered(1000, 500));
  EXPECT_EQ(lastPainted(), 990u) << "the user's place is kept";

  // The keys move the caret, and the view goes where the caret goes.
  key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(firstPainted(), 0u);
  EXPECT_EQ(view_.caret(), (LogView::Pos{0, 0}));
  key(Qt::Key_Up);
  EXPECT_EQ(firstPainted(), 0u) << "nothing above the first line";
  // Counted with the view at the very top, so it is also the number of lines on the first screen
  // and the limit for the PageDown checks.
  const std::size_t page = view_.paintedLines().size();
  key(Qt::Key_PageDown);
  EXPECT_GT(view_.caret().line, page / 2);
  EXPECT_LE(view_.caret().line, page);
  EXPECT_EQ(firstPainted(), 0u) << "the caret is still on the first screen";
  // PageDown already left the caret past the middle of the screen, so this many more steps must
  // run over the bottom edge and make the view scroll.
  for (std::size_t i = 0; i < page; ++i) key(Qt::Key_Down);
  EXPECT_EQ(lastPainted(), view_.caret().line) << "the caret's line enters at the bottom";
  key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_TRUE(view_.followsEnd());
  EXPECT_EQ(lastPainted(), 1500u);
  append(numbered(1500, 1));
  EXPECT_EQ(lastPainted(), 1501u);
  EXPECT_EQ(view_.caret().line, 1501u) << "a caret at the end stays at the end";

  // A wheel step back, then a key: the caret comes back into view, following again.
  QWheelEvent wheel(QPointF(10, 10), view_.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&view_, &wheel);
  // An angle delta of 120 is one notch of a wheel, which scrolls by the desktop's setting. The
  // expected distance is therefore read from Qt and not written as a number.
  EXPECT_EQ(1501u - lastPainted(), static_cast<std::size_t>(QApplication::wheelScrollLines()));
  // The caret was left on the last line and cannot go further down; the key still has to bring the
  // view back to it.
  key(Qt::Key_Down);
  EXPECT_TRUE(view_.followsEnd());
  append(numbered(1501, 1));
  EXPECT_EQ(lastPainted(), 1502u);
}

TEST_F(LogViewTest, ScrollingBackThroughAWrappedLineGoesRowByRow) {
  append(numbered(0, 20));
  append({std::string(400, 'x')});
  const int rows = view_.rowsOf(20);
  ASSERT_GE(rows, 3);
  // One step for the caret's empty line below it, then row by row.
  for (int i = 1; i <= rows; ++i) {
    view_.scrollRows(-1);
    EXPECT_EQ(lastPainted(), 20u) << "row " << i;
  }
  view_.scrollRows(-1);
  EXPECT_EQ(lastPainted(), 19u);
  view_.scrollRows(1);
  EXPECT_EQ(lastPainted(), 20u);
  EXPECT_FALSE(view_.followsEnd()) << "the long line's last rows are still below";
  // One row of the long line shows, so its other rows - 1 rows and the empty line are below:
  // exactly this many steps to the end.
  view_.scrollRows(rows);
  EXPECT_TRUE(view_.followsEnd());
}

TEST_F(LogViewTest, CopyAllTakesEveryLine) {
  append(numbered(0, 2000));
  append({"/srv/share/daily/技术部/locked.db　日期：[2026-12-21]　删除失败：Permission denied"});
  // Built before the two empty lines are added below, so the text must be brought back to this
  // state before the second copy.
  const QString all = QString::fromStdString(joined(lines_, 0, lines_.size() - 1) + "\n");

  // Cleared first, so that text left by an earlier copy cannot pass for this one.
  QApplication::clipboard()->clear();
  // The caller owns the menu that createContextMenu() returns, hence the unique_ptr.
  const std::unique_ptr<QMenu> menu(view_.createContextMenu());
  QAction* copyAll = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == QStringLiteral("复制全部")) copyAll = a;
  ASSERT_NE(copyAll, nullptr);
  copyAll->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), all);

  // Ctrl+A, Ctrl+C: the same; empty lines in the selection paint too.
  append({"", ""});
  // repaint() does nothing on a hidden widget, so the view is shown before the selected empty
  // lines are painted.
  view_.show();
  key(Qt::Key_A, Qt::ControlModifier);
  view_.repaint();
  view_.clearSelection();
  // The last two characters are the breaks of the two empty lines; taking them out leaves the text
  // that was copied before.
  view_.replaceRange(view_.characterCount() - 2, view_.characterCount(), {});
  QApplication::clipboard()->clear();
  key(Qt::Key_A, Qt::ControlModifier);
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), all);
}

TEST_F(LogViewTest, ClickPlacesTheCaretShiftClickSelectsAndCtrlCCopies) {
  view_.show();
  append(numbered(0, 100));
  const std::vector<std::size_t> painted = view_.paintedLines();
  const std::size_t a = painted[2], b = painted[5];
  click(b);
  EXPECT_EQ(view_.caret(), (LogView::Pos{b, 0}));
  EXPECT_FALSE(view_.hasSelection());
  // The anchor stays at b while the caret goes up to a, so start and end have to come back in text
  // order. Both are in column 0: the copy holds lines a to b - 1 with their breaks and nothing of
  // b.
  click(a, Qt::ShiftModifier);
  ASSERT_TRUE(view_.hasSelection());
  EXPECT_EQ(view_.selectionStart(), (LogView::Pos{a, 0}));
  EXPECT_EQ(view_.selectionEnd(), (LogView::Pos{b, 0}));
  QApplication::clipboard()->clear();
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), joined(lines_, a, b - 1) + "\n");

  // Shift+End from there takes the rest of line b.
  click(b);
  // The click before it set a new anchor at column 0 of b. End stops before the line break, so the
  // selection is the bare line.
  key(Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(view_.selectedText().toStdString(), lines_[b]);
  click(a);
  EXPECT_FALSE(view_.hasSelection()) << "a plain click starts over";
}

TEST_F(LogViewTest, DraggingSelectsAndScrollsPastTheTopEdge) {
  view_.show();
  append(numbered(0, 100));
  // One line in from each edge, so there is still a visible line above the drag before it leaves
  // the widget.
  const std::size_t first = firstPainted() + 1, last = lastPainted() - 1;
  const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(type, at, view_.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&view_, &e);
  };
  send(QEvent::MouseButtonPress, QPoint(1, pointOn(last).y()), Qt::LeftButton);
  send(QEvent::MouseMove, QPoint(1, pointOn(first).y()), Qt::LeftButton);
  EXPECT_EQ(view_.selectedText().toStdString(), joined(lines_, first, last - 1) + "\n");
  // A negative y is above the widget. The view has to scroll back and take the selection's start
  // along to its new first line.
  send(QEvent::MouseMove, QPoint(10, -5), Qt::LeftButton);
  EXPECT_FALSE(view_.followsEnd());
  EXPECT_EQ(view_.selectionStart().line, firstPainted());
  // first - 1 was the top line before the drag, so a smaller number proves that the view really
  // scrolled.
  EXPECT_LT(view_.selectionStart().line, first - 1);
  send(QEvent::MouseButtonRelease, QPoint(10, -5), Qt::NoButton);
  // The press set the anchor at the start of this line, and neither the scrolling nor the release
  // may move it.
  EXPECT_EQ(view_.selectionEnd(), (LogView::Pos{last, 0}));
}

TEST_F(LogViewTest, ScreenReadersGetTheNameTheVisibleLinesAndTheWholeText) {
  view_.setAccessibleName(QStringLiteral("删除日志"));
  append(numbered(0, 300));
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view_);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::EditableText);
  EXPECT_FALSE(a->state().readOnly);
  EXPECT_TRUE(a->state().editable);
  EXPECT_TRUE(a->state().focusable);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("删除日志"));
  const std::vector<std::size_t> painted = view_.paintedLines();
  ASSERT_EQ(painted.back(), 300u) << "the empty line after the last break";
  // The value holds only the lines on screen; the text interface below gives the whole log.
  EXPECT_EQ(a->text(QAccessible::Value).toStdString(), joined(lines_, painted.front(), 299) + "\n");

  QAccessibleTextInterface* text = a->textInterface();
  ASSERT_NE(text, nullptr);
  const std::string all = joined(lines_, 0, 299) + "\n";
  // The text is plain ASCII here, so its byte count equals the UTF-16 count that the interface
  // uses. With the Chinese line added the two part: it is 21 bytes but 11 units with its break, so
  // the later checks compare with a QString.
  EXPECT_EQ(text->characterCount(), static_cast<int>(all.size()));
  EXPECT_EQ(text->text(0, text->characterCount()).toStdString(), all);
  append({"财务部/旧账.xls"});
  const QString more = QString::fromStdString(all + "财务部/旧账.xls\n");
  EXPECT_EQ(text->characterCount(), more.size());
  EXPECT_EQ(text->text(0, text->characterCount()), more);
  EXPECT_EQ(text->text(more.size() - 8, more.size()), more.right(8));

  int start = 0, end = 0;
  // The boundary text includes the line's break, which trimmed() takes off for the comparison.
  EXPECT_EQ(text->textAtOffset(view_.lineOffset(7) + 2, QAccessible::LineBoundary, &start, &end)
                .trimmed()
                .toStdString(),
            lines_[7]);
  view_.selectLines(3, 4);
  ASSERT_EQ(text->selectionCount(), 1);
  text->selection(0, &start, &end);
  // selectLines() takes both lines in and leaves out the break after the last one.
  EXPECT_EQ(text->text(start, end).toStdString(), joined(lines_, 3, 4));
}

// The real window: Memo1 is drawn by the view, in the window's font.
TEST(LogViewWindow, TheMemoShowsItsTailInTheWindowsFont) {
  FormHarness harness(std::nullopt);
  harness.create();
  harness.show();
  auto* view = qobject_cast<LogView*>(harness.widget("Memo1"));
  ASSERT_NE(view, nullptr);
  // The view must take the window's font like the other controls, not bring one of its own.
  EXPECT_EQ(view->font(), harness.widget("Button1")->font());
  EXPECT_EQ(view->geometry(), QRect(2, 15, 780, 133));
  EXPECT_TRUE(view->focusPolicy() & Qt::TabFocus);
  const auto& lines = harness.form().Memo1.Lines();
  for (int batch = 0; batch < 5; ++batch)
    harness.form().Memo1.AppendJoinedLines(joined(numbered(lines.size(), 1000)));
  // 5 batches of 1000 lines and the empty line after the last break; counted from 0, that line is
  // 5000.
  EXPECT_EQ(view->lineCount(), 5001u);
  EXPECT_EQ(view->paintedLines().back(), 5000u);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(view);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("删除日志"));
}

// The line list's append, whatever the memo holds.
struct AppendCase {
  const char* name;
  const char* before;
  std::vector<std::string> added;
  const char* after;
  std::size_t lines;  // as the line list counts them
};

class MemoAppend : public ::testing::TestWithParam<AppendCase> {};

TEST_P(MemoAppend, GoesAfterWhatTheMemoHolds) {
  MemoText text;
  text.replace(0, 1, GetParam().before);
  for (const std::string& line : GetParam().added) text.add(line);
  EXPECT_EQ(text.text(), GetParam().after);
  // size() leaves out the empty line after a final break, unlike lineCount(): "L\n" has size 1 but
  // a lineCount() of 2.
  EXPECT_EQ(text.size(), GetParam().lines);
}

// The text's ending decides where the break goes. After "a\n" the new line is followed by one;
// after "a" the break comes first and none follows, which gives "a\nL1\nL2". The byte 0xFF is not
// valid UTF-8 and turns into the three bytes of U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Texts, MemoAppend,
    ::testing::Values(AppendCase{"Empty", "", {"L"}, "L\n", 1},
                      AppendCase{"EndsInABreak", "a\n", {"L"}, "a\nL\n", 2},
                      AppendCase{"LastLineWithoutBreak", "a", {"L1", "L2"}, "a\nL1\nL2", 3},
                      AppendCase{"EmptyLineBeforeTheEnd", "a\n\n", {"L"}, "a\n\nL\n", 3},
                      AppendCase{"EmptyTextAppended", "a\n", {""}, "a\n\n", 2},
                      AppendCase{"InvalidBytesReplaced", "", {"bad\xff"}, "bad\xEF\xBF\xBD\n", 1}),
    table_rows::RowName());

// Edits anywhere in a text of several blocks, against a plain string.
TEST(MemoTextEdits, MatchAPlainStringAcrossBlocks) {
  MemoText text;
  std::string plain;
  for (int i = 0; i < 5000; ++i) {
    // Every seventh line starts with Chinese, so byte positions and UTF-16 offsets drift apart and
    // a mix-up of the two shows.
    const std::string line = (i % 7 == 0 ? "财务部/" : "/srv/") + std::to_string(i);
    text.add(line);
    plain += line + "\n";
  }
  // A fixed seed gives the same edits on each run, so a failing round can be repeated.
  std::mt19937 random(7);
  // Asked for the line after the last one, find() returns npos and the + 1 wraps to 0. The caller
  // replaces that result with the end of the text.
  const auto lineStart = [&](std::size_t line) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < line; ++i) pos = plain.find('\n', pos) + 1;
    return pos;
  };
  for (int round = 0; round < 60; ++round) {
    const std::size_t count = text.lineCount();
    const std::size_t first = random() % count;
    // At least one line and never past the end. Every third round may take up to 2500 lines, to
    // cut across whole blocks; the others take at most 3.
    const std::size_t n = 1 + random() % std::min<std::size_t>(count - first, round % 3 ? 3 : 2500);
    // An empty replacement still leaves one empty line in place of the n lines. Every fifth round
    // adds two more, so round 5 puts three lines there.
    std::string replacement = round % 4 == 0 ? "" : "新" + std::to_string(round);
    if (round % 5 == 0) replacement += "\nsecond\nthird";
    const std::size_t from = lineStart(first);
    std::size_t to = lineStart(first + n);
    // The last replaced line loses its break only when a line follows.
    if (first + n < count)
      to -= 1;
    else
      to = plain.size();
    plain.replace(from, to - from, replacement);
    text.replace(first, n, replacement);
    ASSERT_EQ(text.text(), plain) << "round " << round;
  }
  const QString reference = QString::fromStdString(plain);
  EXPECT_EQ(text.length16(), static_cast<std::size_t>(reference.size()));
  for (std::size_t line = 0; line < text.lineCount(); line += 97) {
    const std::size_t offset = text.lineOffset16(line);
    EXPECT_EQ(
        reference.mid(static_cast<qsizetype>(offset),
                      static_cast<qsizetype>(text.lineLength16(line))),
        QString::fromUtf8(text.line(line).data(), static_cast<qsizetype>(text.line(line).size())));
    EXPECT_EQ(text.lineAt16(offset), line);
    if (offset > 0) {
      EXPECT_EQ(text.lineAt16(offset - 1), line - 1) << "a break ends its line";
    }
  }
}

// Appends that share prefixes, empty ones, ones with breaks, and edits of the
// last line between them, read back whole.
TEST(MemoTextEdits, AppendsReadBackWhateverTheyShare) {
  MemoText text;
  std::string plain;
  // Chosen to share long beginnings, to share nothing, to be empty and to hold a break, so that
  // one add() can also make two lines.
  const std::vector<std::string> pieces{"/srv/share/05/a/doc1.txt",
                                        "/srv/share/05/a/doc12.txt",
                                        "/srv/share/05/b",
                                        "",
                                        "/srv/share/05/a/doc1.txt\n/srv/share/05/a/x",
                                        "财务部/旧账.xls"};
  std::mt19937 random(11);
  for (int i = 0; i < 4000; ++i) {
    const std::string& piece = pieces[random() % pieces.size()];
    if (i % 500 == 499) {
      // The user types on the last line: it holds text without a break.
      text.replace(text.lineCount() - 1, 1, "typed");
      // If there is no break at all, rfind() gives npos, the + 1 makes it 0, and the whole string
      // is replaced.
      plain = plain.substr(0, plain.rfind('\n') + 1) + "typed";
      continue;
    }
    text.add(piece);
    // The rule of add() in plain form. After "typed" each piece gets its break in front, until an
    // empty piece leaves a break at the end and the breaks follow the pieces again.
    if (plain.empty() || plain.back() == '\n')
      plain += piece + "\n";
    else
      plain += "\n" + piece;
  }
  ASSERT_EQ(text.text(), plain);
  std::size_t lines = 1;
  // There is one line more than there are breaks, since the text after the last break counts even
  // when empty.
  for (const char c : plain) lines += c == '\n';
  EXPECT_EQ(text.lineCount(), lines);
}

// The real window: the user edits Memo1 as any memo, and a clean appends
// after whatever it holds.
class MemoWindow : public ::testing::Test {
 protected:
  MemoWindow() : harness_(std::nullopt) {
    harness_.create();
    harness_.show();
    view_ = qobject_cast<LogView*>(harness_.widget("Memo1"));
    harness_.widget("Form1")->activateWindow();
    // The widget only gets real focus once its window is active, so this wait comes before
    // setFocus().
    EXPECT_TRUE(QTest::qWaitForWindowActive(harness_.widget("Form1")));
    view_->setFocus();
  }
  TMemo& memo() { return harness_.form().Memo1; }
  void keys(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(view_, static_cast<Qt::Key>(key), modifiers);
  }

  FormHarness harness_;
  LogView* view_ = nullptr;
};

TEST_F(MemoWindow, TheUserTypesDeletesAndPastesAndACleanAppendsAfter) {
  QTest::keyClicks(view_, "note");
  EXPECT_EQ(memo().Text(), "note");
  // The break at the end of "L1\n" is not kept: it goes in front, because "note" has none, and the
  // text again ends without one.
  memo().AppendJoinedLines("L1\n");
  memo().AppendJoinedLines("L2\n");
  EXPECT_EQ(memo().Text(), "note\nL1\nL2") << "a last line without a break gets one before";
  EXPECT_EQ(memo().Lines().size(), 3u);
  std::vector<std::string> listed;
  for (std::string line : memo().Lines()) listed.push_back(line);
  EXPECT_EQ(listed, (std::vector<std::string>{"note", "L1", "L2"}));

  keys(Qt::Key_A, Qt::ControlModifier);
  keys(Qt::Key_Delete);
  EXPECT_EQ(memo().Text(), "") << "select all and delete clears it";
  // Once cleared, the memo is like a new one, so the appended line keeps its break at the end.
  memo().AppendJoinedLines("L3\n");
  EXPECT_EQ(memo().Text(), "L3\n");

  // A Windows line end in the clipboard has to become a single "\n" in the memo.
  QApplication::clipboard()->setText(QStringLiteral("粘贴\r\ny"));
  keys(Qt::Key_End, Qt::ControlModifier);
  keys(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(memo().Text(), "L3\n粘贴\ny");
  // The first takes the "y", the second the break before it, which joins the empty last line to
  // the one above.
  keys(Qt::Key_Backspace);
  keys(Qt::Key_Backspace);
  EXPECT_EQ(memo().Text(), "L3\n粘贴") << "backspace takes the line break too";
  keys(Qt::Key_Up);
  keys(Qt::Key_End);
  keys(Qt::Key_Delete);
  EXPECT_EQ(memo().Text(), "L3粘贴") << "delete at a line's end joins the next";
  keys(Qt::Key_Return);
  EXPECT_EQ(memo().Text(), "L3\n粘贴");
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("输入"));
  // Return left the caret at the start of the new line, so the committed text goes before the
  // pasted one.
  QApplication::sendEvent(view_, &commit);
  EXPECT_EQ(memo().Text(), "L3\n输入粘贴");
  memo().AppendJoinedLines("L4\n");
  EXPECT_EQ(memo().Text(), "L3\n输入粘贴\nL4");

  // Ctrl+Z takes back the last edit, typing in a row as one; again, the undo.
  keys(Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(view_, "xyz");
  EXPECT_EQ(memo().Text(), "L3\n输入粘贴\nL4xyz");
  // The three typed letters go in one step, and the appended L4 before them stays.
  keys(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(memo().Text(), "L3\n输入粘贴\nL4");
  keys(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(memo().Text(), "L3\n输入粘贴\nL4xyz");
  keys(Qt::Key_Home);
  keys(Qt::Key_Up);
  memo().AppendJoinedLines("L5\n");
  EXPECT_EQ(view_->caret(), (LogView::Pos{1, 0})) << "the user's caret stays in place";
}

TEST_F(MemoWindow, AScreenReaderReadsAndEditsTheTextInRanges) {
  memo().AppendJoinedLines("/srv/05/财务部/旧账.xls　日期：[2024-11-21]\n/srv/05/b.txt\n");
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(view_);
  ASSERT_NE(a, nullptr);
  QAccessibleTextInterface* text = a->textInterface();
  const QString all = QString::fromStdString(memo().Text());
  ASSERT_EQ(text->characterCount(), all.size());
  int start = 0, end = 0;
  // Offsets are counted in the QString, in UTF-16 units. A byte position from the std::string
  // would be too high after the Chinese characters.
  const int second = static_cast<int>(all.indexOf(QStringLiteral("/srv/05/b")));
  EXPECT_EQ(text->textAtOffset(second + 3, QAccessible::LineBoundary, &start, &end),
            QStringLiteral("/srv/05/b.txt\n"));
  EXPECT_EQ(start, second);
  // The unit before is the whole first line with its break, wherever in the second line the offset
  // lies.
  EXPECT_EQ(text->textBeforeOffset(second + 3, QAccessible::LineBoundary, &start, &end),
            all.left(second));
  // "/srv/05/" is 8 characters long, so this offset is on the "b", and the word ends at the dot.
  // In the first line the same 8 leads to the first Chinese character.
  EXPECT_EQ(text->textAtOffset(second + 8, QAccessible::WordBoundary, &start, &end),
            QStringLiteral("b"));
  EXPECT_EQ(start, second + 8);
  EXPECT_EQ(text->textAtOffset(8, QAccessible::CharBoundary, &start, &end), QStringLiteral("财"));
  EXPECT_EQ(text->textAfterOffset(8, QAccessible::CharBoundary, &start, &end),
            QStringLiteral("务"));

  QAccessibleEditableTextInterface* edit = a->editableTextInterface();
  ASSERT_NE(edit, nullptr);
  edit->insertText(0, QStringLiteral("备注\n"));
  EXPECT_EQ(memo().Lines()[0], "备注");
  // The inserted text is 3 units, two characters and the break, so this restores the text exactly.
  edit->deleteText(0, 3);
  EXPECT_EQ(memo().Text(), all.toStdString());
  text->setSelection(0, second, second + 4);
  EXPECT_EQ(view_->selectedText(), QStringLiteral("/srv"));
  // The caret goes to the end of the range, as after selecting forwards by hand.
  EXPECT_EQ(text->cursorPosition(), second + 4);
}

}  // namespace
