#pragma once

#include <string>
#include <vector>

namespace settings {

// The configured folders: built once at start-up, read-only afterwards.
struct FolderSet {
  // Ends in the path delimiter after a complete start-up.
  std::string BaseDir;
  // In configured order; a name may be empty or repeat.
  std::vector<std::string> FolderNames;
  int FolderCount = 0;
};

}  // namespace settings
