#pragma once

// The parts of a pass that the walk on one thread and the walk on many share.

#include <deque>
#include <memory>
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
void Purger::Lines::forEach(F&& f) const {
  std::string line;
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

// A folder being walked, and the name its parent lists it by.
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
// A node's tail holds what its parent said of it after its walk (its
// removal), and comes after all its segments.
struct Purger::Node {
  struct Segment {
    Lines lines;
    Node* child = nullptr;  // follows the lines
  };

  Level level;
  std::string name;                      // as its parent lists it
  std::string shownFolder;               // without the final delimiter
  std::unique_ptr<fsys::Folder> folder;  // back from the walk, for the removals
  Node* parent = nullptr;
  std::size_t top = 0;

  // Guarded by the walk's mutex, except the lines of the last segment, which
  // the walking thread writes until it seals the segment, and the tail,
  // which its parent writes before it sets tailDone.
  std::deque<Segment> segments{1};
  std::size_t sealed = 0;
  bool listed = false;
  int pending = 1;             // its own walk and its subfolders not yet done
  std::vector<Node*> spawned;  // those subfolders, removed at the end
  bool kept = false;           // after its walk and its subfolders'
  Lines tail;
  bool tailDone = false;
};

}  // namespace purge
