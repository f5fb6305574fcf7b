#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/time/date_time.h"
#include "platform/ui/controls.h"
#include "platform/ui/memo_text.h"

class TGroupBox : public TWinControl {
 public:
  using TWinControl::TWinControl;
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);

 protected:
  // The frame and the caption line.
  TRect dockArea() const override { return {2, 15, Width() - 4, Height() - 17}; }

 private:
  std::string caption_;
};

class TLabel : public TControl {
 public:
  using TControl::TControl;
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);

 private:
  std::string caption_;
};

// A label keeps the layout's width, but the face a system substitutes for the
// layout's font may be wider than the one it was drawn for: a caption that
// would not fit is drawn condensed. The width in percent of the face's own
// for a caption that widthAt(percent) pixels wide must fit in `room`: 100
// when it fits as it is; else the first that fits, from the proportional
// guess down in steps of 2 (a condensed face rounds its widths per
// character); never below kNarrowestCaptionPercent, past which the text no
// longer reads as text: a caption too long even then is cut at the edge.
constexpr int kNarrowestCaptionPercent = 50;
int fittingCaptionPercent(int room, const std::function<int(int percent)>& widthAt);

class TButton : public TWinControl {
 public:
  using TWinControl::TWinControl;
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  TNotifyEvent OnClick;
  // What a click does: runs OnClick at the framework's boundary.
  void Click();

 private:
  std::string caption_;
};

class TEdit : public TWinControl {
 public:
  using TWinControl::TWinControl;
  const std::string& Text() const { return text_; }
  void SetText(std::string text);
  // The user typed: the peer already shows it.
  void userChangedText(std::string text) { text_ = std::move(text); }

 private:
  std::string text_;
};

class TMemo : public TWinControl {
 public:
  using TWinControl::TWinControl;
  const MemoText& Lines() const { return text_; }
  // Each line of joined (lines held end to end, each ended by a line feed; a
  // log line never holds one: names are shown escaped) becomes a new last
  // line, by the line list's append. One call, one repaint: a clean pass
  // hands its lines over in batches.
  void AppendJoinedLines(std::string_view joined);
  std::string Text() const { return text_.text(); }
  void SetText(const std::string& text);
  void Clear() { SetText({}); }
  // The text as the user edits it: the peer changes it and shows the change.
  MemoText& userText() { return text_; }

 private:
  MemoText text_;
};

class TRadioGroup : public TWinControl {
 public:
  using TWinControl::TWinControl;
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(std::vector<std::string> items);
  // -1 when no item is selected.
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  void userSelected(int index) { itemIndex_ = index; }
  // Where item index stands, inside the group: one column, the items spread
  // evenly over the area under the caption, which ends at contentTop (16 at
  // the least).
  TRect ItemBounds(int index, int contentTop = 0) const;

 private:
  std::string caption_;
  std::vector<std::string> items_;
  int itemIndex_ = -1;
};

enum class TDateTimeKind { dtkDate, dtkTime };

class TDateTimePicker : public TWinControl {
 public:
  using TWinControl::TWinControl;
  TDateTimeKind Kind() const { return kind_; }
  void SetKind(TDateTimeKind kind) { kind_ = kind; }
  // The whole value, date and time of day.
  TDateTime DateTime() const { return value_; }
  void SetDateTime(TDateTime value);
  void userChangedValue(TDateTime value) { value_ = value; }
  // The user set the time of day: the value's date stays (where the framework
  // cannot encode that date, the time of day alone is the value).
  void userChangedTime(int hour, int minute, int second, int millisecond);

 private:
  TDateTimeKind kind_ = TDateTimeKind::dtkDate;
  TDateTime value_ = 0;
};
