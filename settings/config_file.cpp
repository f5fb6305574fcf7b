#include "settings/config_file.h"

#include "platform/fs/path.h"
#include "settings/delimited_text.h"
#include "settings/ini_file.h"

namespace settings {

ConfigTexts ReadConfigTexts(const std::string& path) {
  const IniFile ini(path);
  ConfigTexts texts;
  texts.dir = ini.ReadString(kConfigSection, "dir", "");
  texts.dirs = SplitDelimitedText(ini.ReadString(kConfigSection, "dirs", ""));
  texts.deltype = ini.ReadString(kConfigSection, "deltype", "");
  texts.delday = ini.ReadString(kConfigSection, "delday", "");
  texts.deltime = ini.ReadString(kConfigSection, "deltime", "");
  return texts;
}

void CompleteBaseDir(std::string& baseDir) {
  if (!baseDir.empty() && baseDir.back() != kPathDelimiter) baseDir += kPathDelimiter;
}

}  // namespace settings
