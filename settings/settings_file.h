#pragma once

#include <string>
#include <vector>

#include "settings/ini_file.h"

namespace settings {

// The five keys of config.ini's [config] section, as the file gives them.
struct SettingsTexts {
  std::string dir;
  std::vector<std::string> dirs;  // split at once
  std::string deltype;
  std::string delday;
  std::string deltime;
};

// The name config.ini has beside the executable.
inline constexpr const char* kSettingsFileName = "config.ini";

// Reads the keys in the order of the start-up ("dir", "dirs" with its split,
// "deltype", "delday", "deltime") into into, each as it is read: a read that
// raises (an undecodable byte, or a "dir" or "dirs" value longer than the
// reader delivers) leaves the keys before it filled.
void ReadSettingsTexts(const IniFile& ini, SettingsTexts& into);

}  // namespace settings
