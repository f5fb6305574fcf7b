#pragma once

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

 private:
  TDateTimeKind kind_ = TDateTimeKind::dtkDate;
  TDateTime value_ = 0;
};
