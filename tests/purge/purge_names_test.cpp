// Names on their way between the settings, the file system and the log: a
// settings file in the locale's legacy code page names the folder cleaned, and
// no name can break or forge a line of the log.
#include <gtest/gtest.h>

#include <fstream>

#include "settings/delimited_text.h"
#include "settings/ini_file.h"
#include "tests/purge/purge_fixture.h"
#include "tests/support/locale_scope.h"

namespace purge::testing {
namespace {

// 财务部 in GBK.
const std::string kGbkName = "\xB2\xC6\xCE\xF1\xB2\xBF";

TEST_F(PurgeTest, GbkFolderOfAGbkSettingsFileIsCleanedWithNoUtf8Twin) {
  const LocaleScope gbk("zh_CN.GBK");
  if (!gbk.ok()) GTEST_SKIP() << "locale zh_CN.GBK not generated";
  const stdfs::path ini = tree / "config.ini";
  std::ofstream(ini, std::ios::binary) << "[config]\r\ndirs=" << kGbkName << ", temp\r\n";
  configure(settings::SplitDelimitedText(
      settings::IniFile(ini.string()).ReadString("config", "dirs", "")));
  ASSERT_EQ(folders.FolderNames, (std::vector<std::string>{"财务部", "temp"}));
  old(kGbkName + "/old.txt");
  young(kGbkName + "/new.txt");

  purger.CleanAllFolders();

  EXPECT_EQ(left(), (std::vector<std::string>{"temp/", kGbkName + "/", kGbkName + "/new.txt"}))
      << "the old file went from the GBK folder, and no folder 财务部 in UTF-8 appeared";
  // The log shows the name as the settings gave it.
  ASSERT_EQ(controls.memo.size(), 1u);
  EXPECT_EQ(controls.memo[0].rfind(base() + "财务部/old.txt" + log_tags::kDate, 0), 0u)
      << controls.memo[0];
  EXPECT_TRUE(canaryIntact());
}

// A name that holds a line or paragraph separator, a C1 next-line, a
// right-to-left override or a backslash gives one line, escaped.
TEST_F(PurgeTest, NameWithLineBreakingCharactersGivesOneLogLine) {
  LocaleScope utf8("C.UTF-8");
  if (!utf8.ok()) GTEST_SKIP() << "locale C.UTF-8 not available";
  configure({"a"});
  // After the separator, what a second line of the log would say.
  const std::string forged = "fake.txt" + log_tags::kDate + "2020-01-01]";
  old("a/x\xE2\x80\xA8" + forged + "\xE2\x80\xA9\xC2\x85\xE2\x80\xAE\\.txt");
  purger.CleanAllFolders();
  ASSERT_EQ(controls.memo.size(), 1u);
  const std::string& line = controls.memo[0];
  EXPECT_EQ(
      line.rfind(base() + "a/x\\u2028" + forged + "\\u2029\\x85\\u202E\\\\.txt" + log_tags::kDate,
                 0),
      0u)
      << line;
  for (const char* breaker :
       {"\n", "\r", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xC2\x85", "\xE2\x80\xAE"})
    EXPECT_EQ(line.find(breaker), std::string::npos) << line;
}

}  // namespace
}  // namespace purge::testing
