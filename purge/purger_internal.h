#pragma once

// The parts of a pass that the walk on one thread and the walk on many share.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/file_system.h"
#include "platform/fs/path.h"
#include "purge/purger.h"

namespace purge {

inline void appendPackedLength(std::string& out, std::size_t n) {
  for (; n >= 0x80; n >>= 7) out.push_back(static_cast<char>(0x80 | (n & 0x7F)));
  out.push_back(static_cast<char>(n));
}

inline std::size_t readPackedLength(std::string_view in, std::size_t& at) {
  std::size_t n = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(in[at++]);
    n |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return n;
  }
}

template <typename F>
void Purger::Lines::forEach(std::string& line, F&& f) const {
  const std::string_view packed(packed_);
  for (std::size_t at = 0; at < packed.size();) {
    const auto kind = static_cast<LineKind>(packed[at++]);
    const std::size_t shared = readPackedLength(packed, at);
    const std::size_t rest = readPackedLength(packed, at);
    line.resize(shared);
    line.append(packed.substr(at, rest));
    at += rest;
    f(kind, std::string_view(line));
  }
}

inline std::string_view withoutDelimiter(std::string_view path) {
  if (!path.empty() && isPathDelimiter(path.back())) path.remove_suffix(1);
  return path;
}

// A folder to purge: the folder holding it, reached from the base directory
// one plain name at a time, and its own name.
struct Purger::Target {
  std::string base;
  std::vector<std::string> parents;
  std::string name;
  std::string nativePath;  // as given, ending in the delimiter
  std::string shownPath;

  std::string_view shownFolder() const { return withoutDelimiter(shownPath); }
  // Its names below the base directory as the file system tells names apart,
  // each followed by the delimiter.
  std::string key() const;
  // One of the two folders lies in the other (or they are the same).
  bool overlaps(const Target& other) const;
};

// A folder a walk starts from, and the name its parent lists it by.
struct Purger::Level {
  std::unique_ptr<fsys::Folder> folder;
  std::string name;
  std::string nativePath;  // ends in the delimiter
  std::string shownPath;
  // Something in it stays: it is not empty after its walk.
  bool kept = false;
  // Its listing has ended (what the walk put off comes after it).
  bool listed = false;
};

// A configured folder of a pass, from its resolution to its end.
struct Purger::Top {
  Target target;
  bool clean = false;
  bool resolved = false;
  std::unique_ptr<fsys::Folder> parent;  // null when it could not be reached
  std::unique_ptr<fsys::Folder> folder;  // opened for its walk
  bool walked = false;
  bool kept = false;
};

// A folder a worker walks: its own files and the subfolders it walks itself
// write into the current segment; a subfolder given to another worker ends
// the segment, and its lines come in its own node before the next segment's.
// A node's tail holds its removal, tried as soon as it and all below it are
// done, and comes after all its segments: the lines keep the order of the
// walk on one thread.
struct Purger::Node {
  struct Segment {
    Lines lines;
    Node* child = nullptr;  // follows the lines
  };

  Level level;
  std::string name;                      // as its parent lists it
  std::string shownFolder;               // without the final delimiter
  fsys::Folder* walked = nullptr;        // its own folder, from the walk's start to its end
  std::unique_ptr<fsys::Folder> folder;  // back from the walk, for the removals
  Node* parent = nullptr;
  std::size_t top = 0;
  // Its place in walk order: its top's index, then the segment of each
  // parent it follows (compared as a sequence).
  std::vector<std::uint32_t> order;
  // Its key as Target::key() gives it, and the folders the pass had made
  // when its top folder began (null for none).
  std::string key;
  std::shared_ptr<const std::set<std::string>> made;

  // Guarded by the walk's mutex, except the lines of the last segment, which
  // the walking thread writes until it seals the segment, and the tail,
  // which the thread that removes it writes before it sets tailDone.
  std::deque<Segment> segments{1};
  std::size_t sealed = 0;
  std::size_t emitted = 0;  // segments handed on
  bool taken = false;       // out of the queue, walked by some thread
  bool listed = false;
  bool walkedOut = false;       // its walk reached its end (not stopped)
  bool leftTree = false;        // moved out of the base directory during its walk
  int pending = 1;              // its own walk and its subfolders not yet done
  bool kept = false;            // something in it stays, from its walk
  bool childKept = false;       // a subfolder given away stays
  std::vector<Node*> removals;  // given-away subfolders done, for its walking thread to remove
  std::atomic<bool> removalsWaiting = false;
  Lines tail;
  bool tailDone = false;
  unsigned paced = 0;  // files met by its walking thread
};

}  // namespace purge
