#include "settings/settings_file.h"

#include "settings/delimited_text.h"

namespace settings {

void ReadSettingsTexts(const IniFile& ini, SettingsTexts& into) {
  into.dir = ini.ReadString("config", "dir", "");
  into.dirs = SplitDelimitedText(ini.ReadString("config", "dirs", ""));
  into.deltype = ini.ReadString("config", "deltype", "");
  into.delday = ini.ReadString("config", "delday", "");
  into.deltime = ini.ReadString("config", "deltime", "");
}

}  // namespace settings
