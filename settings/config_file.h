#pragma once

#include <string>
#include <vector>

namespace settings {

// The settings file beside the executable and its one section.
inline constexpr char kSettingsFileName[] = "config.ini";
inline constexpr char kConfigSection[] = "config";

// The five values of the settings file, as read, "dirs" already split.
struct ConfigTexts {
  std::string dir;
  std::vector<std::string> dirs;
  std::string deltype;
  std::string delday;
  std::string deltime;
};

// Reads "dir", "dirs" (and splits it), "deltype", "delday" and "deltime", in
// this order, each with the empty text as default. Never fails.
ConfigTexts ReadConfigTexts(const std::string& path);

// Appends the path delimiter to a base directory that does not end in it. An
// empty base directory stays empty: completed, it would name the root of the
// file system.
void CompleteBaseDir(std::string& baseDir);

}  // namespace settings
