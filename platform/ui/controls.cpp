#include "platform/ui/controls.h"

#include <algorithm>
#include <limits>

#include "platform/error.h"

#include "platform/ui/forms.h"
#include "platform/ui/peers.h"
#include "platform/ui/shell_list_view.h"
#include "platform/ui/std_controls.h"
#include "platform/ui/timer.h"
#include "platform/ui/tree_view.h"

// --- components -------------------------------------------------------------

TComponent::TComponent(TForm* owner) : owner_(owner) {
  if (owner_ != nullptr) owner_->addComponent(this);
}

void TComponent::attachPeer(std::unique_ptr<ControlPeer> peer) {
  peer_ = std::move(peer);
}

void TComponent::notify(Change what) {
  if (peer_) peer_->changed(what);
}

void TComponent::dispatch(const std::function<void()>& handler) {
  TForm* form = owner_ ? owner_ : dynamic_cast<TForm*>(this);
  if (form == nullptr) {
    handler();
    return;
  }
  // No handler starts inside a busy one.
  if (form->Application().Busy()) return;
  try {
    handler();
  } catch (...) {
    // Whatever a handler throws ends here: past this point it would cross
    // the toolkit's loop and end the program.
    form->Application().ShowCurrentException();
  }
}

TControl::~TControl() {
  if (parent_ != nullptr) std::erase(parent_->children_, this);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent_ != nullptr) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_ != nullptr) parent_->children_.push_back(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  const TRect bounds{left, top, width, height};
  if (bounds == bounds_) return;
  bounds_ = bounds;
  notify(Change::Bounds);
  if (auto* self = dynamic_cast<TWinControl*>(this)) self->AlignControls();
}

void TControl::SetAlign(TAlign align) {
  align_ = align;
  if (parent_ != nullptr) parent_->AlignControls();
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  notify(Change::Enabled);
}

const TFont& TControl::Font() const {
  static const TFont kDefault;
  if (ownFont_) return *ownFont_;
  return parent_ != nullptr ? parent_->Font() : kDefault;
}

void TControl::SetFont(const TFont& font) {
  ownFont_ = std::make_unique<TFont>(font);
  notify(Change::Font);
}

TWinControl::~TWinControl() {
  for (TControl* child : children_) child->parent_ = nullptr;
}

std::vector<TControl*> TWinControl::ControlsInTabOrder() const {
  std::vector<TControl*> children = children_;
  std::stable_sort(children.begin(), children.end(), [](const TControl* a, const TControl* b) {
    const auto key = [](const TControl* c) {
      return c->TabOrder() < 0 ? std::numeric_limits<int>::max() : c->TabOrder();
    };
    return key(a) < key(b);
  });
  return children;
}

void TWinControl::AlignControls() {
  TRect area = dockArea();
  const auto place = [](TControl* c, const TRect& r) {
    c->SetBounds(r.left, r.top, r.width, r.height);
  };
  for (TAlign side : {TAlign::alTop, TAlign::alBottom}) {
    for (TControl* c : children_) {
      if (c->Align() != side) continue;
      const int h = c->Height();
      if (side == TAlign::alTop) {
        place(c, {area.left, area.top, area.width, h});
        area.top += h;
      } else {
        place(c, {area.left, area.top + area.height - h, area.width, h});
      }
      area.height -= h;
    }
  }
  for (TAlign side : {TAlign::alLeft, TAlign::alRight}) {
    for (TControl* c : children_) {
      if (c->Align() != side) continue;
      const int w = c->Width();
      if (side == TAlign::alLeft) {
        place(c, {area.left, area.top, w, area.height});
        area.left += w;
      } else {
        place(c, {area.left + area.width - w, area.top, w, area.height});
      }
      area.width -= w;
    }
  }
  for (TControl* c : children_)
    if (c->Align() == TAlign::alClient) place(c, area);
}

// --- standard controls ------------------------------------------------------

void TGroupBox::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  notify(Change::Caption);
}

void TLabel::SetCaption(std::string caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  notify(Change::Caption);
}

void TButton::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  notify(Change::Caption);
}

void TButton::Click() {
  if (OnClick) dispatch([this] { OnClick(this); });
}

void TEdit::SetText(std::string text) {
  text_ = std::move(text);
  notify(Change::Text);
}

void TMemo::AppendJoinedLines(std::string_view joined) {
  if (joined.empty()) return;
  for (std::size_t start = 0; start < joined.size();) {
    std::size_t end = joined.find('\n', start);
    if (end == std::string_view::npos) end = joined.size();
    text_.add(joined.substr(start, end - start));
    start = end + 1;
  }
  notify(Change::Lines);
}

void TMemo::SetText(const std::string& text) {
  text_.replace(0, text_.lineCount(), text);
  notify(Change::Text);
}

void TRadioGroup::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  notify(Change::Caption);
}

void TRadioGroup::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  notify(Change::Items);
}

void TRadioGroup::SetItemIndex(int index) {
  if (index < -1 || index >= static_cast<int>(items_.size())) index = -1;
  itemIndex_ = index;
  notify(Change::ItemIndex);
}

TRect TRadioGroup::ItemBounds(int index, int contentTop) const {
  const int top = std::max(16, contentTop);
  const int count = std::max(1, static_cast<int>(items_.size()));
  const int step = std::max(1, (Height() - top - 4) / count);
  return {8, top + index * step, Width() - 16, std::min(step, 17)};
}

void TDateTimePicker::userChangedTime(int hour, int minute, int second, int millisecond) {
  DateParts parts = DecodeDateTime(value_);
  parts.hour = hour;
  parts.minute = minute;
  parts.second = second;
  parts.millisecond = millisecond;
  try {
    value_ = EncodeDateTime(parts);
  } catch (const std::exception&) {
    value_ = EncodeTime(hour, minute, second, millisecond);
  }
}

void TDateTimePicker::SetDateTime(TDateTime value) {
  value_ = value;
  notify(Change::Value);
}

// --- tree view --------------------------------------------------------------

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const std::string& text) {
  auto node = std::make_unique<TTreeNode>();
  node->text_ = text;
  node->parent_ = sibling != nullptr ? sibling->parent_ : nullptr;
  nodes_.push_back(std::move(node));
  owner_.nodeAdded();
  return nodes_.back().get();
}

int TTreeNodes::indexOf(const TTreeNode* node) const {
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i].get() == node) return static_cast<int>(i);
  return -1;
}

void TTreeView::Click() {
  if (OnClick) dispatch([this] { OnClick(this); });
}

// --- timer ------------------------------------------------------------------

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  notify(Change::Timer);
}

void TTimer::SetInterval(int ms) {
  interval_ = ms;
  notify(Change::Timer);
}

void TTimer::Tick() {
  if (enabled_ && OnTimer) dispatch([this] { OnTimer(this); });
}

void forEachInTabOrder(const TWinControl& parent, const std::function<void(TControl&)>& visit) {
  for (TControl* child : parent.ControlsInTabOrder()) {
    visit(*child);
    if (auto* win = dynamic_cast<const TWinControl*>(child)) forEachInTabOrder(*win, visit);
  }
}

int fittingCaptionPercent(int room, const std::function<int(int percent)>& widthAt) {
  const int plain = widthAt(100);
  if (plain <= room || plain <= 0 || room <= 0) return 100;
  const int guess = static_cast<int>(100LL * room / plain);
  for (int percent = std::max(guess, kNarrowestCaptionPercent); percent > kNarrowestCaptionPercent;
       percent -= 2)
    if (widthAt(percent) <= room) return percent;
  return kNarrowestCaptionPercent;
}
