#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"

class TTreeView;

class TTreeNode {
 public:
  const std::string& Text() const { return text_; }
  TTreeNode* Parent() const { return parent_; }

 private:
  friend class TTreeNodes;
  friend class TTreeView;
  std::string text_;
  TTreeNode* parent_ = nullptr;
};

// The entries of a tree view. Only top-level entries are needed so far.
class TTreeNodes {
 public:
  explicit TTreeNodes(TTreeView& owner) : owner_(owner) {}
  // Appends an entry as the last sibling of `sibling`, or at the top level when
  // there is none; returns it.
  TTreeNode* Add(TTreeNode* sibling, const std::string& text);
  int Count() const { return static_cast<int>(nodes_.size()); }
  TTreeNode* operator[](int index) const {
    return nodes_.at(static_cast<std::size_t>(index)).get();
  }
  int indexOf(const TTreeNode* node) const;

 private:
  TTreeView& owner_;
  std::vector<std::unique_ptr<TTreeNode>> nodes_;
};

class TTreeView : public TWinControl {
 public:
  explicit TTreeView(TForm* owner) : TWinControl(owner), items_(*this) {}

  TTreeNodes& Items() { return items_; }
  const TTreeNodes& Items() const { return items_; }
  TTreeNode* Selected() const { return selected_; }

  int Indent() const { return indent_; }
  void SetIndent(int indent) { indent_ = indent; }
  bool ReadOnly() const { return readOnly_; }
  bool HideSelection() const { return hideSelection_; }

  TNotifyEvent OnClick;
  // A mouse click on the list: runs OnClick at the framework's boundary.
  void Click();

  // From the peer: the user selected an entry (mouse or keys) or none.
  void userSelected(TTreeNode* node) { selected_ = node; }
  // From the peer: the user finished editing an entry's text in place.
  void userEditedText(TTreeNode* node, std::string text) { node->text_ = std::move(text); }

 private:
  friend class TTreeNodes;
  void nodeAdded() { notify(Change::Items); }

  TTreeNodes items_;
  TTreeNode* selected_ = nullptr;
  int indent_ = 19;
  bool readOnly_ = false;
  bool hideSelection_ = true;
};
