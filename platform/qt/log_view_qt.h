#pragma once

#include <QBasicTimer>
#include <QFrame>
#include <QString>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QMenu;
class QTextLayout;

namespace qtui {

// A read-only log drawn straight from its lines. Only the lines on screen are
// laid out, wrapped at the width, so an append costs one repaint request
// whatever the batch. The view shows the tail and follows the end unless the
// user scrolled back. No scroll bars: wheel and keys scroll, whole lines are
// selected by mouse, and everything can be copied.
class LogView : public QFrame {
  Q_OBJECT

 public:
  // The lines belong to the caller and only ever grow at the end; the view
  // looks at as many of them as it was last told of.
  explicit LogView(const std::vector<std::string>& lines, QWidget* parent = nullptr);
  ~LogView() override;

  // New lines at the end of the vector: O(1), one repaint request.
  void linesAppended();
  std::size_t lineCount() const { return count_; }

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

  // Whole lines from anchor to current, in either order.
  void selectLines(std::size_t anchor, std::size_t current);
  void selectAll();
  void clearSelection();
  bool hasSelection() const { return hasSelection_; }
  std::size_t selectionFirst() const;
  std::size_t selectionLast() const;
  QString selectedText() const;
  // The selected lines, or every line when none is selected.
  void copy();
  void copyAll();
  // The menu the right button shows; the caller owns it.
  QMenu* createContextMenu();

  // For screen readers: the painted lines, and the whole text (lines joined
  // by '\n') with the offset of each line, built on the first request and
  // extended from there.
  QString visibleText() const;
  const QString& fullText() const;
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
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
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

  QRect textArea() const;
  const QTextLayout& layoutOf(std::size_t line) const;
  int heightOf(std::size_t line) const;
  View computeView() const;
  bool endVisible(const View& view) const;
  void settle();
  int pageRows() const;
  // The line under a point; with clamp, the nearest painted one.
  bool lineAt(const QPoint& pos, bool clamp, std::size_t* line) const;
  void selectionChanged();
  // Extends the selection to the line under the dragging mouse, scrolling
  // a row when it is past an edge.
  void dragSelect();

  const std::vector<std::string>& lines_;
  std::size_t count_ = 0;
  // The bottom edge shows the last row but anchorCut_ of line anchorLine_,
  // unless the view follows the end.
  bool follow_ = true;
  std::size_t anchorLine_ = 0;
  int anchorCut_ = 0;
  int wheelAngle_ = 0;

  bool hasSelection_ = false;
  std::size_t selectionAnchor_ = 0;
  std::size_t selectionCurrent_ = 0;
  bool dragging_ = false;
  QPoint dragPos_;
  QBasicTimer dragScroll_;

  struct Laid;
  mutable std::unordered_map<std::size_t, std::unique_ptr<Laid>> laid_;
  mutable int laidWidth_ = -1;

  mutable QString fullText_;
  mutable std::vector<int> offsets_;
};

}  // namespace qtui
