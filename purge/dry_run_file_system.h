#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/fs/file_system.h"

namespace purge {

// The file system as a dry run sees it: every change is left out and kept
// only in its own picture of the tree, so that the rest of the pass finds
// what the clean would find. A file deleted, or a folder removed, by an
// earlier folder of the pass is no longer listed or opened, also when a
// later configured folder names it again by another spelling; a removed
// folder that the pass creates again is there, empty. Nothing is made
// listable or writable: an owned folder that only its owner's grant would
// open stays unopened, and what only that grant would reach is not
// foretold. A change the system would refuse, as far as it can tell
// beforehand (Folder::foreseeDelete and the like), fails here as it would in
// the clean. A folder the pass makes where there was none is there for the
// folders the pass names below it (empty). One thread.
class DryRunFileSystem : public fsys::FileSystem {
 public:
  explicit DryRunFileSystem(fsys::FileSystem& system) : system_(system) {}

  std::unique_ptr<fsys::Folder> openPath(const std::string& base,
                                         const std::vector<std::string>& below) override;
  fsys::OpenFailure lastOpenFailure() const override { return failure_; }
  unsigned walkThreads(const std::string&) const override { return 1; }

 private:
  class Folder;

  // What the pass has deleted or removed so far, the folders it made where
  // there were none, each as the path of the folder that held it and its
  // name, as the file system tells names apart; and the folders whose
  // permissions the clean would have changed by now, each as that path and
  // a delimiter.
  struct Picture {
    std::set<std::string> gone;
    std::set<std::string> made;
    std::map<std::string, bool> granted;  // and whether it opens up search
  };

  fsys::FileSystem& system_;
  fsys::OpenFailure failure_;
  Picture picture_;
};

}  // namespace purge
