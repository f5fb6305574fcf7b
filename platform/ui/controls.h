#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The framework-shaped control models. A control holds its own state (caption,
// bounds, enabled, text...) and works without any window, which is what the
// logic and its tests see. A back end attaches a peer to each control: the peer
// draws it, is told when the state changes, and feeds the user's input back in.

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

struct TRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const TRect&) const = default;
};

// Colours as 0x00BBGGRR; values with the top bit set name a system colour.
using TColor = std::uint32_t;
constexpr TColor clRed = 0x000000FF;
constexpr TColor clWindowText = 0x80000008;

struct TFont {
  std::string name = "MS Sans Serif";
  int pixelHeight = 11;  // character height at 96 dpi (8 points)
  int points = 8;
  TColor color = clWindowText;
  bool operator==(const TFont&) const = default;
};

// What changed, so a peer updates only that.
enum class Change {
  Bounds,
  Enabled,
  Caption,
  Text,
  Lines,
  Items,
  ItemIndex,
  Value,
  Selection,
  Root,
  Font,
  Timer,
};

class ControlPeer {
 public:
  virtual ~ControlPeer() = default;
  virtual void changed(Change what) = 0;
};

class TForm;
class TWinControl;

class TComponent : public TObject {
 public:
  explicit TComponent(TForm* owner);
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TForm* Owner() const { return owner_; }

  void attachPeer(std::unique_ptr<ControlPeer> peer);
  ControlPeer* peer() const { return peer_.get(); }

 protected:
  void notify(Change what);
  // Runs an event handler at the framework's boundary: an exception that leaves
  // it is shown in the application's error box and goes no further.
  void dispatch(const std::function<void()>& handler);

 private:
  TForm* owner_;
  std::string name_;
  std::unique_ptr<ControlPeer> peer_;
};

class TControl : public TComponent {
 public:
  using TComponent::TComponent;
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* parent);

  const TRect& BoundsRect() const { return bounds_; }
  void SetBounds(int left, int top, int width, int height);
  int Left() const { return bounds_.left; }
  int Top() const { return bounds_.top; }
  int Width() const { return bounds_.width; }
  int Height() const { return bounds_.height; }

  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  // -1: takes no focus by tabbing (labels).
  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int order) { tabOrder_ = order; }

  // The parent's font unless one of its own was set.
  const TFont& Font() const;
  void SetFont(const TFont& font);

  // For screen readers where the control has no caption of its own.
  const std::string& AccessibleName() const { return accessibleName_; }
  void SetAccessibleName(std::string name) { accessibleName_ = std::move(name); }

 private:
  friend class TWinControl;
  TWinControl* parent_ = nullptr;
  TRect bounds_;
  TAlign align_ = TAlign::alNone;
  bool enabled_ = true;
  int tabOrder_ = -1;
  std::unique_ptr<TFont> ownFont_;
  std::string accessibleName_;
};

class TWinControl : public TControl {
 public:
  using TControl::TControl;
  // Children may outlive their parent (a form's fields die in reverse order of
  // declaration): they are let go, not left pointing at it.
  ~TWinControl() override;

  // In order of insertion (creation order of the layout).
  const std::vector<TControl*>& Controls() const { return children_; }
  // The children in the order Tab visits them: by tab order, ties in order of
  // insertion, those that take no focus by tabbing (-1) last.
  std::vector<TControl*> ControlsInTabOrder() const;

  // Docks the aligned children into the client area: bottom and top first,
  // then left and right, then the one that fills the rest. Recurses.
  void AlignControls();

 protected:
  // Edges of the area the docked children share, inside the control.
  virtual TRect dockArea() const { return {0, 0, Width(), Height()}; }

 private:
  friend class TControl;
  std::vector<TControl*> children_;
};
