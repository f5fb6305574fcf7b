#pragma once

#include <string>
#include <vector>

#include "platform/fs/path.h"

namespace settings {

// The configured folders: built once at start-up, read-only afterwards.
struct FolderSet {
  // Ends in the path delimiter after a complete start-up.
  std::string BaseDir;
  // In configured order; a name may be empty or repeat.
  std::vector<std::string> FolderNames;
  int FolderCount = 0;
};

// The base directory as the start-up completes it from "dir" of the settings
// file at settingsFile (an absolute path, which messages name): a relative
// one taken from that file's folder ("daily", "./daily"; on Windows also
// "\daily" from its drive or share, and "Z:daily" when the file lies on Z:),
// then the path delimiter appended when it lacks one. Raises Exception when
// it is empty (every folder name would then be taken relative to wherever the
// program was started), and on Windows for a drive-relative one on another
// drive than the file's, whose current folder a scheduled run cannot know.
// The path rules are those of style (the system's unless a test says).
void CompleteBaseDir(std::string& baseDir, const std::string& settingsFile,
                     PathStyle style = kSystemPathStyle);

}  // namespace settings
