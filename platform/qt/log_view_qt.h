#pragma once

#include <QBasicTimer>
#include <QFrame>
#include <QString>
#include <algorithm>
#include <compare>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/ui/memo_text.h"

class QMenu;
class QTextLayout;

namespace qtui {

// The memo, drawn straight from its lines. Only the lines on screen are laid
// out, wrapped at the width, so an append costs one repaint request whatever
// the batch. The view shows the tail and follows the end unless the user
// scrolled back. It edits as a plain text box does: caret, selection, typing,
// delete, cut, copy, paste, select all. No scroll bars: wheel and keys scroll.
//
// A position is a line and a column in UTF-16 units of that line; an offset
// counts UTF-16 units from the start of the text, a line break as one.
class LogView : public QFrame {
  Q_OBJECT

 public:
  struct Pos {
    std::size_t line = 0;
    int column = 0;
    bool operator==(const Pos&) const = default;
    // clang-tidy 14 takes the defaulted comparison for a 0 literal.
    auto operator<=>(const Pos&) const = default;  // NOLINT(modernize-use-nullptr)
  };

  // The text belongs to the memo; the view edits it in place and is told of
  // appends (linesAppended) and of a new text (textReplaced).
  explicit LogView(MemoText& text, QWidget* parent = nullptr);
  ~LogView() override;

  // Lines added at the end: O(1), one repaint request.
  void linesAppended();
  // The whole text changed from outside: caret to the start, view to the end.
  void textReplaced();
  std::size_t lineCount() const { return text_.lineCount(); }

  // The lines painted at the current size, top to bottom; the first may be
  // cut at the top edge.
  std::vector<std::size_t> paintedLines() const;
  // Rows the line takes when wrapped at the current width.
  int rowsOf(std::size_t line) const;
  bool followsEnd() const { return follow_; }
  // By wrapped rows; negative goes back.
  void scrollRows(int rows);
  void scrollToStart();
  void scrollToEnd();
  // Brings the line on screen, its last row at the bottom when it was not.
  void scrollToLine(std::size_t line);

  // --- caret and selection
  Pos caret() const { return caret_; }
  // Moves the caret; with keepAnchor the selection stretches to it.
  void setCaret(Pos pos, bool keepAnchor = false);
  // Whole lines from anchor to current, in either order.
  void selectLines(std::size_t anchor, std::size_t current);
  void selectAll();
  void clearSelection();
  bool hasSelection() const { return anchor_ != caret_; }
  Pos selectionStart() const { return std::min(anchor_, caret_); }
  Pos selectionEnd() const { return std::max(anchor_, caret_); }
  QString selectedText() const;

  // --- editing, as the user does it
  // The selection gives way to the text (which may hold line breaks).
  void insert(const QString& text);
  // The selection, or the character after / before the caret.
  void deleteForward();
  void deleteBackward();
  void cut();
  // Takes back the last edit; a second undo takes back the undo.
  void undo();
  // The selected text, or every line when nothing is selected.
  void copy();
  void paste();
  // The menu the right button shows; the caller owns it.
  QMenu* createContextMenu();

  // --- offsets, for screen readers; nothing here builds the whole text
  int characterCount() const { return static_cast<int>(text_.length16()); }
  int offsetOf(Pos pos) const;
  Pos posAt(int offset) const;
  // Offsets [start, end) of the text.
  QString textRange(int start, int end) const;
  // Replaces offsets [start, end) with the text; the caret ends after it.
  void replaceRange(int start, int end, const QString& text);
  QString visibleText() const;
  int lineOffset(std::size_t line) const;
  int lineEndOffset(std::size_t line) const;
  std::size_t lineAtOffset(int offset) const;
  // Screen rectangle of a character on screen; empty when it is not.
  QRect characterRect(int offset) const;
  // Offset of the character under a point in widget coordinates, or -1.
  int offsetAt(const QPoint& pos) const;

 signals:
  void appended();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  struct Placed {
    std::size_t line;
    int top;
    int height;
  };
  struct View {
    std::vector<Placed> lines;
    bool atTop = true;  // line 0 starts at the top edge; nothing above to scroll to
  };

  QString lineString(std::size_t line) const;
  QRect textArea() const;
  const QTextLayout& layoutOf(std::size_t line) const;
  int heightOf(std::size_t line) const;
  View computeView() const;
  bool endVisible(const View& view) const;
  void settle();
  int pageRows() const;
  // The line under a point; with clamp, the nearest painted one.
  bool lineAt(const QPoint& pos, bool clamp, std::size_t* line) const;
  // The position nearest a point; the nearest painted line when outside.
  Pos posAtPoint(const QPoint& pos) const;
  int rowOfCaret(const Pos& pos) const;
  // The position one wrapped row up (negative) or down from pos, at x.
  Pos rowStep(Pos pos, int rows, qreal x) const;
  qreal caretX(const Pos& pos) const;
  void ensureCaretVisible();
  Pos endPos() const;
  // Lines [from.line, to.line] become left-of-from + text + right-of-to.
  void edit(Pos from, Pos to, const QString& text, bool typing = false);
  void selectionChanged();
  void restartBlink();
  // Extends the selection to the point of the dragging mouse, scrolling a row
  // when it is past an edge.
  void dragSelect();

  MemoText& text_;
  // The bottom edge shows the last row but anchorCut_ of line anchorLine_,
  // unless the view follows the end.
  bool follow_ = true;
  std::size_t anchorLine_ = 0;
  int anchorCut_ = 0;
  int wheelAngle_ = 0;

  Pos caret_;
  Pos anchor_;
  // The length of the text when the view last saw it, to tell a caret at the end.
  int knownLength_ = 0;
  qreal preferredX_ = -1;  // kept while Up and Down walk the rows
  bool caretShown_ = true;
  QBasicTimer blink_;

  struct Undo {
    int start = 0;
    QString removed;
    QString inserted;
    bool typing = false;
    bool valid = false;
  };
  Undo undo_;

  bool dragging_ = false;
  QPoint dragPos_;
  QBasicTimer dragScroll_;

  struct Laid;
  mutable std::unordered_map<std::size_t, std::unique_ptr<Laid>> laid_;
  mutable int laidWidth_ = -1;
};

// Reads the whole text of a widget over its accessibility interface in
// ranges of `chunk` characters, as a screen reader's review reads it, and
// forgets each range after reading; or with chunk 0 in one request. Returns
// the characters read. For measurements of what a full read costs.
std::size_t readAccessibleText(QWidget* widget, int chunk = 1 << 16);

}  // namespace qtui
