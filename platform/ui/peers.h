#pragma once

#include <functional>
#include <memory>
#include <type_traits>

#include "platform/ui/controls.h"
#include "platform/ui/shell_list_view.h"
#include "platform/ui/std_controls.h"
#include "platform/ui/tree_view.h"

// Which peer a control gets, for every back end: each back end lists its peer
// classes once, each naming the framework's control it stands for
// (`using Control = TButton;`), made from the control and the back end's own
// arguments, in either order (a peer may instead give a static make() of the
// control and the arguments).
// A control gets the peer of its own class; one no back end draws (a form of
// controls without peers, a test's control) gets none.
template <typename Peer, typename... Entries>
class PeerTable {
 public:
  template <typename... Args>
  static std::unique_ptr<Peer> make(TControl& control, Args&&... args) {
    std::unique_ptr<Peer> peer;
    (void)((peer = tryMake<Entries>(control, args...)) || ...);
    return peer;
  }

 private:
  template <typename Entry, typename... Args>
  static std::unique_ptr<Peer> tryMake(TControl& control, Args&... args) {
    using Control = typename Entry::Control;
    static_assert(std::is_base_of_v<TControl, Control>);
    auto* own = dynamic_cast<Control*>(&control);
    if (own == nullptr) return nullptr;
    if constexpr (requires { Entry::make(*own, args...); })
      return Entry::make(*own, args...);
    else if constexpr (std::is_constructible_v<Entry, Control&, Args&...>)
      return std::make_unique<Entry>(*own, args...);
    else
      return std::make_unique<Entry>(args..., *own);
  }
};

// Makes the peers of a tree of controls, parent first (a child's window needs
// its parent's), then calls attached for each control that got one, after it
// is attached (there a back end pushes every property once).
template <typename Peer>
void realizeControls(TWinControl& parent,
                     const std::function<std::unique_ptr<Peer>(TControl&)>& make,
                     const std::function<void(TControl&, Peer&)>& attached) {
  for (TControl* child : parent.Controls()) {
    std::unique_ptr<Peer> peer = make(*child);
    Peer* made = peer.get();
    child->attachPeer(std::move(peer));
    if (made != nullptr) attached(*child, *made);
    if (auto* win = dynamic_cast<TWinControl*>(child)) realizeControls(*win, make, attached);
  }
}

// Visits a tree of controls in the order Tab goes through them: each parent's
// children in tab order (TWinControl::ControlsInTabOrder), a child's own
// children right after it.
void forEachInTabOrder(const TWinControl& parent, const std::function<void(TControl&)>& visit);
