#include "settings/settings_file.h"

#include "platform/error.h"
#include "settings/delimited_text.h"

namespace settings {

namespace {

// A folder of a value the reader cut would be another folder than the one
// written (a long run of "/" cut down to the root): refused whole.
std::string readUncut(const IniFile& ini, const char* key) {
  bool cut = false;
  std::string value = ini.ReadString("config", key, "", &cut);
  if (cut)
    throw Exception("设置文件 " + ini.Path() + " 中 \"" + key + "\" 的值长于 " +
                    std::to_string(IniFile::kMaxValueLength) + " 个字符，不能使用");
  return value;
}

}  // namespace

void ReadSettingsTexts(const IniFile& ini, SettingsTexts& into) {
  into.dir = readUncut(ini, "dir");
  into.dirs = SplitDelimitedText(readUncut(ini, "dirs"));
  into.deltype = ini.ReadString("config", "deltype", "");
  into.delday = ini.ReadString("config", "delday", "");
  into.deltime = ini.ReadString("config", "deltime", "");
}

}  // namespace settings
