#include "purge/dry_run_file_system.h"

#include <cerrno>
#include <map>
#include <optional>
#include <utility>

#include "platform/fs/forwarding_folder.h"
#include "platform/fs/path.h"

namespace purge {
namespace {

fsys::OpenFailure missing() {
  return {fsys::OpenFailure::Kind::Missing, {}};
}

// Whether the clean's grant to the folder would let the running user search
// it where now it may not (as far as is known: one it could not open may
// well be).
bool opensUp(const DryRunFileSystem::Node* folder) {
  return folder != nullptr && folder->granted.value_or(false);
}

// The system's refusal for want of permission.
#ifdef _WIN32
constexpr int kAccessDenied = 5;  // ERROR_ACCESS_DENIED
#else
constexpr int kAccessDenied = EACCES;
#endif

bool refusedAccess(const fsys::OpenFailure& failure) {
  return failure.kind == fsys::OpenFailure::Kind::System && failure.system.error == kAccessDenied;
}

}  // namespace

DryRunFileSystem::Node* DryRunFileSystem::Picture::child(Node& parent, const std::string& name) {
  Node*& node = parent.children[fileNameKey(name)];
  if (node == nullptr) node = add();
  return node;
}

DryRunFileSystem::Node* DryRunFileSystem::Picture::find(const Node& parent,
                                                        const std::string& name) {
  const auto it = parent.children.find(fileNameKey(name));
  return it == parent.children.end() ? nullptr : it->second;
}

namespace {

// The next folder the pass made in folder (after the name at, which moves
// on), as a listing gives it.
bool nextMade(const DryRunFileSystem::Node& folder, std::optional<std::string>& at,
              fsys::Entry& entry) {
  auto it = at ? folder.children.upper_bound(*at) : folder.children.begin();
  for (; it != folder.children.end(); ++it) {
    at = it->first;
    if (!it->second->made) continue;
    entry = fsys::Entry{};
    entry.name = it->first;
    entry.type = fsys::EntryType::Directory;
    entry.attributes = fsys::kAttrDirectory;
    return true;
  }
  return false;
}

bool isGone(const DryRunFileSystem::Node* node) {
  return node != nullptr && node->gone;
}
bool isMade(const DryRunFileSystem::Node* node) {
  return node != nullptr && node->made;
}

}  // namespace

// A folder the dry run made: empty but for what the pass makes in it.
class DryRunFileSystem::MadeFolder : public fsys::Folder {
 public:
  MadeFolder(Node& node, Picture& picture) : node_(node), picture_(picture) {}
  bool next(fsys::Entry& entry) override { return nextMade(node_, at_, entry); }
  std::unique_ptr<fsys::Folder> openFolder(const fsys::Entry& entry) override {
    return openFolder(entry.name);
  }
  std::unique_ptr<fsys::Folder> openFolder(const std::string& name) override {
    Node* child = Picture::find(node_, name);
    if (!isMade(child)) return nullptr;
    return std::make_unique<MadeFolder>(*child, picture_);
  }
  fsys::OpenFailure lastOpenFailure() const override { return missing(); }
  void resetAttributes() override {}
  void resetFileAttributes(const fsys::Entry&) override {}
  fsys::Outcome deleteFile(const std::string&) override { return {}; }
  fsys::Outcome removeFolder(const std::string& name) override {
    if (Node* child = Picture::find(node_, name)) child->made = false;
    return {};
  }
  fsys::Outcome createFolder(const std::string& name) override {
    Node* child = picture_.child(node_, name);
    if (child->made) return {EEXIST, "File exists", fsys::Outcome::Condition::Exists};
    child->made = true;
    return {};
  }

 private:
  Node& node_;
  Picture& picture_;
  std::optional<std::string> at_;
};

class DryRunFileSystem::Folder : public fsys::ForwardingFolder {
 public:
  Folder(std::unique_ptr<fsys::Folder> inner, Node& node, Picture& picture)
      : ForwardingFolder(std::move(inner)), node_(node), picture_(picture) {}

  bool next(fsys::Entry& entry) override {
    if (!listedMade_) {
      while (inner().next(entry))
        if (!isGone(find(entry.name))) return true;
      listedMade_ = true;
    }
    // After what the system lists (where a new folder lands in a listing is
    // the file system's choice): what the pass made here.
    return nextMade(node_, madeAt_, entry);
  }

  std::unique_ptr<fsys::Folder> openFolder(const fsys::Entry& entry) override {
    if (isMade(find(entry.name))) return openFolder(entry.name);
    return wrap(inner().openFolder(entry), entry.name);
  }
  // No grant: the folder stays as it is, unopened, and the picture keeps
  // that the clean would have given it.
  std::unique_ptr<fsys::Folder> openGranting(const fsys::Entry& entry) override {
    auto folder = openFolder(entry);
    noteGrant(folder.get(), entry.name);
    return folder;
  }
  std::unique_ptr<fsys::Folder> openGranting(const std::string& name) override {
    auto folder = openFolder(name);
    noteGrant(folder.get(), name);
    return folder;
  }
  std::unique_ptr<fsys::Folder> openFolder(const std::string& name) override {
    Node* child = find(name);
    if (isMade(child)) {
      failure_.reset();
      return std::make_unique<MadeFolder>(*child, picture_);
    }
    if (isGone(child)) return refuse(missing());
    return wrap(inner().openFolder(name), name);
  }
  std::unique_ptr<fsys::Folder> openDetached(const fsys::Entry&) override { return nullptr; }
  bool canDetach() const override { return false; }
  fsys::OpenFailure lastOpenFailure() const override {
    return failure_ ? *failure_ : inner().lastOpenFailure();
  }

  // Once reset, as by the clean's first walk of it, a folder needs no change
  // for a later one.
  void resetAttributes() override {
    if (!inner().pendingAccessChange().empty() && !node_.granted)
      node_.granted = !inner().examinableAsItIs();
  }
  std::string pendingAccessChange() const override {
    return node_.granted ? std::string() : inner().pendingAccessChange();
  }
  // What the deletion that follows would meet.
  void resetFileAttributes(const fsys::Entry& entry) override {
    foreseenName_ = entry.name;
    foreseen_ = inner().foreseeDelete(entry);
  }

  fsys::Outcome deleteFile(const std::string& name) override {
    if (name == foreseenName_ && !foreseen_.ok()) {
      foreseenName_.clear();
      return std::exchange(foreseen_, {});
    }
    child(name)->gone = true;
    return {};
  }
  // Asked only of a folder whose walk emptied it.
  fsys::Outcome removeFolder(const std::string& name) override {
    if (fsys::Outcome refused = afterGrant(inner().foreseeRemove(name)); !refused.ok())
      return refused;
    Node* removed = child(name);
    if (removed->made)
      removed->made = false;
    else
      removed->gone = true;
    return {};
  }
  fsys::Outcome createFolder(const std::string& name) override {
    fsys::Outcome taken{EEXIST, "File exists", fsys::Outcome::Condition::Exists};
    Node* existing = find(name);
    const bool removed = isGone(existing);
    if (!removed && isMade(existing)) return taken;
    fsys::Outcome foreseen = afterGrant(inner().foreseeCreate(name));
    // Anything there, folder or not, keeps the name taken (where the back end
    // cannot tell, whatever would not open as missing).
    if (!removed &&
        (foreseen.is(fsys::Outcome::Condition::Exists) ||
         (foreseen.ok() && (inner().openFolder(name) ||
                            inner().lastOpenFailure().kind != fsys::OpenFailure::Kind::Missing))))
      return taken;
    if (!foreseen.ok() && !foreseen.is(fsys::Outcome::Condition::Exists)) return foreseen;
    // Removed by this pass: made again, empty (all it held is gone too).
    if (removed)
      existing->gone = false;
    else
      child(name)->made = true;
    return {};
  }

 private:
  Node* find(const std::string& name) const { return Picture::find(node_, name); }
  Node* child(const std::string& name) { return picture_.child(node_, name); }
  // A folder the clean has given its owner every permission by now refuses
  // nothing for want of one: the system's other refusals come first.
  fsys::Outcome afterGrant(fsys::Outcome outcome) const {
    if (node_.granted && outcome.error == kAccessDenied) return {};
    return outcome;
  }

  std::unique_ptr<fsys::Folder> wrap(std::unique_ptr<fsys::Folder> opened,
                                     const std::string& name) {
    failure_.reset();
    if (opened) return std::make_unique<Folder>(std::move(opened), *child(name), picture_);
    // Said once: a later spelling of a folder the clean would already have
    // opened up has nothing more to say of it.
    fsys::OpenFailure failure = inner().lastOpenFailure();
    const Node* known = find(name);
    if (failure.kind == fsys::OpenFailure::Kind::NeedsAccess && known != nullptr &&
        known->granted) {
      failure.system.reason.clear();
      failure_ = std::move(failure);
    } else if (opensUp(&node_) && refusedAccess(failure)) {
      // This folder as the clean would have opened it up might let it open.
      failure_ = fsys::OpenFailure{fsys::OpenFailure::Kind::Unforeseen, {}};
    }
    return nullptr;
  }
  void noteGrant(const fsys::Folder* opened, const std::string& name) {
    if (opened != nullptr || lastOpenFailure().kind != fsys::OpenFailure::Kind::NeedsAccess) return;
    Node* folder = child(name);
    if (!folder->granted) folder->granted = true;
  }
  std::unique_ptr<fsys::Folder> refuse(fsys::OpenFailure failure) {
    failure_ = std::move(failure);
    return nullptr;
  }

  Node& node_;
  Picture& picture_;
  std::optional<fsys::OpenFailure> failure_;
  std::string foreseenName_;
  fsys::Outcome foreseen_;
  bool listedMade_ = false;
  std::optional<std::string> madeAt_;
};

std::unique_ptr<fsys::Folder> DryRunFileSystem::openPath(const std::string& base,
                                                         const std::vector<std::string>& below) {
  failure_ = {};
  std::string key = base;
  if (key.empty() || !isPathDelimiter(key.back())) key += kPathDelimiter;
  Node*& baseNode = picture_.bases[key];
  if (baseNode == nullptr) baseNode = picture_.add();
  Node* node = baseNode;
  // Below a folder the pass made, only what the pass made is there.
  bool made = false;
  bool belowGrant = false;
  for (const std::string& name : below) {
    node = picture_.child(*node, name);
    if ((made && !node->made) || (!node->made && node->gone)) {
      failure_ = missing();
      return nullptr;
    }
    made = made || node->made;
    belowGrant = belowGrant || opensUp(node);
  }
  if (made) return std::make_unique<MadeFolder>(*node, picture_);
  auto folder = system_.openPath(base, below);
  if (!folder) {
    failure_ = system_.lastOpenFailure();
    // A folder on the way that the clean would have opened up by now may be
    // what refuses: what lies below it cannot be foretold.
    if (belowGrant && refusedAccess(failure_))
      failure_ = fsys::OpenFailure{fsys::OpenFailure::Kind::Unforeseen, {}};
    return nullptr;
  }
  return std::make_unique<Folder>(std::move(folder), *node, picture_);
}

}  // namespace purge
