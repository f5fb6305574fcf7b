#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/fs/file_system.h"

namespace fsys {

// A folder that hands every call to another one: a decorator overrides only
// what it changes. The inner folder is closed before this one's own state.
class ForwardingFolder : public Folder {
 public:
  explicit ForwardingFolder(std::unique_ptr<Folder> inner) : inner_(std::move(inner)) {}

  bool next(Entry& entry) override { return inner_->next(entry); }
  Outcome listingFailure() const override { return inner_->listingFailure(); }
  std::size_t passedOver() const override { return inner_->passedOver(); }
  bool inTree() override { return inner_->inTree(); }
  std::unique_ptr<Folder> openFolder(const Entry& entry) override {
    return inner_->openFolder(entry);
  }
  std::unique_ptr<Folder> openFolder(const std::string& name) override {
    return inner_->openFolder(name);
  }
  std::unique_ptr<Folder> openGranting(const Entry& entry) override {
    return inner_->openGranting(entry);
  }
  std::unique_ptr<Folder> openGranting(const std::string& name) override {
    return inner_->openGranting(name);
  }
  std::unique_ptr<Folder> openDetached(const Entry& entry) override {
    return inner_->openDetached(entry);
  }
  bool canDetach() const override { return inner_->canDetach(); }
  OpenFailure lastOpenFailure() const override { return inner_->lastOpenFailure(); }
  void resetAttributes() override { inner_->resetAttributes(); }
  std::string pendingAccessChange() const override { return inner_->pendingAccessChange(); }
  bool examinableAsItIs() const override { return inner_->examinableAsItIs(); }
  void resetFileAttributes(const Entry& entry) override { inner_->resetFileAttributes(entry); }
  Outcome foreseeDelete(const Entry& entry) override { return inner_->foreseeDelete(entry); }
  Outcome foreseeRemove(const std::string& name) override { return inner_->foreseeRemove(name); }
  Outcome foreseeCreate(const std::string& name) override { return inner_->foreseeCreate(name); }
  Outcome deleteFile(const std::string& name) override { return inner_->deleteFile(name); }
  Outcome removeFolder(const std::string& name) override { return inner_->removeFolder(name); }
  Outcome createFolder(const std::string& name) override { return inner_->createFolder(name); }

 protected:
  Folder& inner() const { return *inner_; }
  // Closes the inner folder now (a Folder goes before the one it came from).
  void closeInner() { inner_.reset(); }

 private:
  std::unique_ptr<Folder> inner_;
};

}  // namespace fsys
