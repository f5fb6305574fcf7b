#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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

  // What the pass did to one name, below the folder that holds it.
  struct Node {
    std::map<std::string, Node*, std::less<>> children;
    bool gone = false;
    bool made = false;
    std::optional<bool> granted;  // and whether the grant opens up search
  };

 private:
  class Folder;
  class MadeFolder;

  // What the pass has deleted or removed so far, the folders it made where
  // there were none, and the folders whose permissions the clean would have
  // changed by now: a tree of names, as the file system tells them apart,
  // below each spelling of a base directory. A node holds its own name
  // only, so that the picture of a deep tree grows with its depth, not with
  // the length of its paths.
  struct Picture {
    std::map<std::string, Node*, std::less<>> bases;
    std::deque<Node> nodes;  // every node, freed without recursion

    Node* add() { return &nodes.emplace_back(); }
    Node* child(Node& parent, const std::string& name);
    static Node* find(const Node& parent, const std::string& name);
  };

  fsys::FileSystem& system_;
  fsys::OpenFailure failure_;
  Picture picture_;
};

}  // namespace purge
