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

// Whether the clean's grant to the folder of key would let the running user
// search it where now it may not (as far as is known: one it could not open
// may well be).
bool opensUp(const std::map<std::string, bool>& granted, const std::string& key) {
  const auto it = granted.find(key);
  return it != granted.end() && it->second;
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

// The next folder the pass made in the folder of key (after at, which moves
// on), as a listing gives it.
bool nextMade(const std::set<std::string>& made, const std::string& key, std::string& at,
              fsys::Entry& entry) {
  for (auto it = made.upper_bound(at); it != made.end() && it->rfind(key, 0) == 0; ++it) {
    at = *it;
    const std::string name = it->substr(key.size());
    if (name.find(kPathDelimiter) != std::string::npos) continue;  // deeper
    entry = fsys::Entry{};
    entry.name = name;
    entry.type = fsys::EntryType::Directory;
    entry.attributes = fsys::kAttrDirectory;
    return true;
  }
  return false;
}

// A folder the dry run made: empty but for what the pass makes in it.
class MadeFolder : public fsys::Folder {
 public:
  MadeFolder(std::string key, std::set<std::string>& made) : key_(std::move(key)), made_(made) {}
  bool next(fsys::Entry& entry) override { return nextMade(made_, key_, at_, entry); }
  std::unique_ptr<fsys::Folder> openFolder(const fsys::Entry& entry) override {
    return openFolder(entry.name);
  }
  std::unique_ptr<fsys::Folder> openFolder(const std::string& name) override {
    if (made_.count(key_ + fileNameKey(name)) == 0) return nullptr;
    return std::make_unique<MadeFolder>(key_ + fileNameKey(name) + kPathDelimiter, made_);
  }
  fsys::OpenFailure lastOpenFailure() const override { return missing(); }
  void resetAttributes() override {}
  void resetFileAttributes(const fsys::Entry&) override {}
  fsys::Outcome deleteFile(const std::string&) override { return {}; }
  fsys::Outcome removeFolder(const std::string& name) override {
    made_.erase(key_ + fileNameKey(name));
    return {};
  }
  fsys::Outcome createFolder(const std::string& name) override {
    if (!made_.insert(key_ + fileNameKey(name)).second)
      return {EEXIST, "File exists", fsys::Outcome::Condition::Exists};
    return {};
  }

 private:
  std::string key_;
  std::set<std::string>& made_;
  std::string at_ = key_;
};

class DryRunFileSystem::Folder : public fsys::ForwardingFolder {
 public:
  Folder(std::unique_ptr<fsys::Folder> inner, std::string key, Picture& picture)
      : ForwardingFolder(std::move(inner)),
        key_(std::move(key)),
        gone_(picture.gone),
        made_(picture.made),
        granted_(picture.granted),
        picture_(picture) {}

  bool next(fsys::Entry& entry) override {
    if (!listedMade_) {
      while (inner().next(entry))
        if (gone_.count(entryKey(entry.name)) == 0) return true;
      listedMade_ = true;
      madeAt_ = key_;
    }
    // After what the system lists (where a new folder lands in a listing is
    // the file system's choice): what the pass made here.
    return nextMade(made_, key_, madeAt_, entry);
  }

  std::unique_ptr<fsys::Folder> openFolder(const fsys::Entry& entry) override {
    if (made_.count(entryKey(entry.name)) != 0) return openFolder(entry.name);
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
    if (made_.count(entryKey(name)) != 0) {
      failure_.reset();
      return std::make_unique<MadeFolder>(entryKey(name) + kPathDelimiter, made_);
    }
    if (gone_.count(entryKey(name)) != 0) return refuse(missing());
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
    if (!inner().pendingAccessChange().empty()) granted_.emplace(key_, !inner().examinableAsItIs());
  }
  std::string pendingAccessChange() const override {
    return granted_.count(key_) != 0 ? std::string() : inner().pendingAccessChange();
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
    gone_.insert(entryKey(name));
    return {};
  }
  // Asked only of a folder whose walk emptied it.
  fsys::Outcome removeFolder(const std::string& name) override {
    if (fsys::Outcome refused = afterGrant(inner().foreseeRemove(name)); !refused.ok())
      return refused;
    if (made_.erase(entryKey(name)) == 0) gone_.insert(entryKey(name));
    return {};
  }
  fsys::Outcome createFolder(const std::string& name) override {
    fsys::Outcome taken{EEXIST, "File exists", fsys::Outcome::Condition::Exists};
    const bool removed = gone_.count(entryKey(name)) != 0;
    if (!removed && made_.count(entryKey(name)) != 0) return taken;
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
      gone_.erase(entryKey(name));
    else
      made_.insert(entryKey(name));
    return {};
  }

 private:
  std::string entryKey(const std::string& name) const { return key_ + fileNameKey(name); }
  bool opensUp(const std::string& key) const { return purge::opensUp(granted_, key); }
  // A folder the clean has given its owner every permission by now refuses
  // nothing for want of one: the system's other refusals come first.
  fsys::Outcome afterGrant(fsys::Outcome outcome) const {
    if (granted_.count(key_) != 0 && outcome.error == kAccessDenied) return {};
    return outcome;
  }

  std::unique_ptr<fsys::Folder> wrap(std::unique_ptr<fsys::Folder> child, const std::string& name) {
    failure_.reset();
    if (child)
      return std::make_unique<Folder>(std::move(child), entryKey(name) + kPathDelimiter, picture_);
    // Said once: a later spelling of a folder the clean would already have
    // opened up has nothing more to say of it.
    fsys::OpenFailure failure = inner().lastOpenFailure();
    if (failure.kind == fsys::OpenFailure::Kind::NeedsAccess &&
        granted_.count(entryKey(name) + kPathDelimiter) != 0) {
      failure.system.reason.clear();
      failure_ = std::move(failure);
    } else if (opensUp(key_) && refusedAccess(failure)) {
      // This folder as the clean would have opened it up might let it open.
      failure_ = fsys::OpenFailure{fsys::OpenFailure::Kind::Unforeseen, {}};
    }
    return nullptr;
  }
  void noteGrant(const fsys::Folder* opened, const std::string& name) {
    if (opened == nullptr && lastOpenFailure().kind == fsys::OpenFailure::Kind::NeedsAccess)
      granted_.emplace(entryKey(name) + kPathDelimiter, true);
  }
  std::unique_ptr<fsys::Folder> refuse(fsys::OpenFailure failure) {
    failure_ = std::move(failure);
    return nullptr;
  }

  std::string key_;  // ends in the delimiter
  std::set<std::string>& gone_;
  std::set<std::string>& made_;
  std::map<std::string, bool>& granted_;
  Picture& picture_;
  std::optional<fsys::OpenFailure> failure_;
  std::string foreseenName_;
  fsys::Outcome foreseen_;
  bool listedMade_ = false;
  std::string madeAt_;
};

std::unique_ptr<fsys::Folder> DryRunFileSystem::openPath(const std::string& base,
                                                         const std::vector<std::string>& below) {
  failure_ = {};
  std::string key = base;
  if (key.empty() || !isPathDelimiter(key.back())) key += kPathDelimiter;
  // Below a folder the pass made, only what the pass made is there.
  bool made = false;
  bool belowGrant = false;
  for (const std::string& name : below) {
    key += fileNameKey(name);
    const bool thisMade = picture_.made.count(key) != 0;
    if ((made && !thisMade) || (!thisMade && picture_.gone.count(key) != 0)) {
      failure_ = missing();
      return nullptr;
    }
    made = made || thisMade;
    key += kPathDelimiter;
    belowGrant = belowGrant || opensUp(picture_.granted, key);
  }
  if (made) return std::make_unique<MadeFolder>(key, picture_.made);
  auto folder = system_.openPath(base, below);
  if (!folder) {
    failure_ = system_.lastOpenFailure();
    // A folder on the way that the clean would have opened up by now may be
    // what refuses: what lies below it cannot be foretold.
    if (belowGrant && refusedAccess(failure_))
      failure_ = fsys::OpenFailure{fsys::OpenFailure::Kind::Unforeseen, {}};
    return nullptr;
  }
  return std::make_unique<Folder>(std::move(folder), std::move(key), picture_);
}

}  // namespace purge
