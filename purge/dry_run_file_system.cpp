#include "purge/dry_run_file_system.h"

#include <cerrno>
#include <optional>
#include <utility>

#include "platform/fs/forwarding_folder.h"
#include "platform/fs/path.h"

namespace purge {
namespace {

fsys::OpenFailure missing() {
  return {fsys::OpenFailure::Kind::Missing, {}};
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
  Folder(std::unique_ptr<fsys::Folder> inner, std::string key, std::set<std::string>& gone,
         std::set<std::string>& made)
      : ForwardingFolder(std::move(inner)), key_(std::move(key)), gone_(gone), made_(made) {}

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
  std::unique_ptr<fsys::Folder> openFolder(const std::string& name) override {
    if (made_.count(entryKey(name)) != 0) {
      failure_.reset();
      return std::make_unique<MadeFolder>(entryKey(name) + kPathDelimiter, made_);
    }
    if (gone_.count(entryKey(name)) != 0) return refuse(missing());
    return wrap(inner().openFolder(name), name);
  }
  // No grant: the folder stays as it is, unopened.
  std::unique_ptr<fsys::Folder> openGranting(const fsys::Entry& entry) override {
    return openFolder(entry);
  }
  std::unique_ptr<fsys::Folder> openGranting(const std::string& name) override {
    return openFolder(name);
  }
  std::unique_ptr<fsys::Folder> openDetached(const fsys::Entry&) override { return nullptr; }
  bool canDetach() const override { return false; }
  fsys::OpenFailure lastOpenFailure() const override {
    return failure_ ? *failure_ : inner().lastOpenFailure();
  }

  void resetAttributes() override {}
  void resetFileAttributes(const fsys::Entry&) override {}

  fsys::Outcome deleteFile(const std::string& name) override {
    gone_.insert(entryKey(name));
    return {};
  }
  // Asked only of a folder whose walk emptied it.
  fsys::Outcome removeFolder(const std::string& name) override {
    if (made_.erase(entryKey(name)) == 0) gone_.insert(entryKey(name));
    return {};
  }
  fsys::Outcome createFolder(const std::string& name) override {
    // Removed by this pass: made again, empty (all it held is gone too).
    if (gone_.erase(entryKey(name)) != 0) return {};
    // Anything there, folder or not, keeps the name taken.
    if (made_.count(entryKey(name)) != 0 || inner().openFolder(name) ||
        inner().lastOpenFailure().kind != fsys::OpenFailure::Kind::Missing)
      return {EEXIST, "File exists", fsys::Outcome::Condition::Exists};
    made_.insert(entryKey(name));
    return {};
  }

 private:
  std::string entryKey(const std::string& name) const { return key_ + fileNameKey(name); }

  std::unique_ptr<fsys::Folder> wrap(std::unique_ptr<fsys::Folder> child, const std::string& name) {
    failure_.reset();
    if (!child) return nullptr;
    return std::make_unique<Folder>(std::move(child), entryKey(name) + kPathDelimiter, gone_,
                                    made_);
  }
  std::unique_ptr<fsys::Folder> refuse(fsys::OpenFailure failure) {
    failure_ = std::move(failure);
    return nullptr;
  }

  std::string key_;  // ends in the delimiter
  std::set<std::string>& gone_;
  std::set<std::string>& made_;
  std::optional<fsys::OpenFailure> failure_;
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
  for (const std::string& name : below) {
    key += fileNameKey(name);
    const bool thisMade = made_.count(key) != 0;
    if ((made && !thisMade) || (!thisMade && gone_.count(key) != 0)) {
      failure_ = missing();
      return nullptr;
    }
    made = made || thisMade;
    key += kPathDelimiter;
  }
  if (made) return std::make_unique<MadeFolder>(key, made_);
  auto folder = system_.openPath(base, below);
  if (!folder) {
    failure_ = system_.lastOpenFailure();
    return nullptr;
  }
  return std::make_unique<Folder>(std::move(folder), std::move(key), gone_, made_);
}

}  // namespace purge
