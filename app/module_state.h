#pragma once

#include <string>

#include "settings/folder_set.h"

// What the program keeps from start-up to its end: the configured folders and
// the three setting texts as read.
struct ModuleState {
  settings::FolderSet folders;
  std::string deltypeText;
  std::string deldayText;
  std::string deltimeText;
};
