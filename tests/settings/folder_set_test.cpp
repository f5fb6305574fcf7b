// The base directory as the start-up completes it from "dir".
#include "settings/folder_set.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "tests/support/table_rows.h"

namespace settings {
namespace {

using table_rows::operator<<;

struct BaseCase {
  const char* name;
  const char* dir;
  const char* settingsFile;
  const char* base;  // nullptr: refused
};

class CompletedBaseDirs : public ::testing::TestWithParam<BaseCase> {};

// A relative one is the settings file's neighbour, never the current
// folder's (a scheduler's is the system folder).
TEST_P(CompletedBaseDirs, AreTakenFromTheSettingsFileWhenRelative) {
  const BaseCase& c = GetParam();
  std::string base = c.dir;
  if (c.base == nullptr) {
    EXPECT_THROW(CompleteBaseDir(base, c.settingsFile), Exception);
    return;
  }
  CompleteBaseDir(base, c.settingsFile);
  EXPECT_EQ(base, c.base);
}

const BaseCase kSpellings[] = {
#ifdef _WIN32
    BaseCase{"Absolute", "D:\\share\\daily", "C:\\Tavrin\\config.ini", "D:\\share\\daily\\"},
    BaseCase{"Unc", "\\\\srv\\share", "C:\\Tavrin\\config.ini", "\\\\srv\\share\\"},
    BaseCase{"Extended", "\\\\?\\D:\\daily", "C:\\Tavrin\\config.ini", "\\\\?\\D:\\daily\\"},
    BaseCase{"Relative", "daily", "C:\\Tavrin\\config.ini", "C:\\Tavrin\\daily\\"},
    BaseCase{"DotFirst", ".\\daily", "C:\\Tavrin\\config.ini", "C:\\Tavrin\\daily\\"},
    BaseCase{"Parent", "..\\daily", "C:\\Tavrin\\config.ini", "C:\\Tavrin\\..\\daily\\"},
    BaseCase{"Dot", ".", "C:\\Tavrin\\config.ini", "C:\\Tavrin\\"},
    BaseCase{"RootOfTheDrive", "\\daily", "C:\\Tavrin\\config.ini", "C:\\daily\\"},
    BaseCase{"RootOfTheShare", "\\daily", "\\\\srv\\tools\\Tavrin\\config.ini",
             "\\\\srv\\tools\\daily\\"},
    BaseCase{"DriveRelativeOnItsDrive", "z:daily", "Z:\\Tavrin\\config.ini", "Z:\\Tavrin\\daily\\"},
    BaseCase{"DriveRelativeOnAnotherDrive", "Z:daily", "C:\\Tavrin\\config.ini", nullptr},
    BaseCase{"DriveAlone", "Z:", "C:\\Tavrin\\config.ini", nullptr},
#else
    BaseCase{"Absolute", "/srv/daily", "/etc/tavrin/config.ini", "/srv/daily/"},
    BaseCase{"Relative", "daily", "/etc/tavrin/config.ini", "/etc/tavrin/daily/"},
    BaseCase{"DotFirst", "./daily/", "/etc/tavrin/config.ini", "/etc/tavrin/daily/"},
    BaseCase{"DotsFirst", ".//./daily", "/etc/tavrin/config.ini", "/etc/tavrin/daily/"},
    BaseCase{"Parent", "../daily", "/etc/tavrin/config.ini", "/etc/tavrin/../daily/"},
    BaseCase{"Dot", ".", "/etc/tavrin/config.ini", "/etc/tavrin/"},
    // A drive letter means nothing here: a name like any other.
    BaseCase{"DriveLetter", "Z:daily", "/etc/tavrin/config.ini", "/etc/tavrin/Z:daily/"},
#endif
    BaseCase{"Empty", "", "config.ini", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Spellings, CompletedBaseDirs, ::testing::ValuesIn(kSpellings),
                         table_rows::RowName());

TEST(CompletedBaseDirs, EmptyOneNamesTheSettingsFile) {
  std::string base;
  try {
    CompleteBaseDir(base, "/etc/tavrin/config.ini");
    FAIL() << "completed";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "未设置基础目录：请在 /etc/tavrin/config.ini 的 [config] 中填写 \"dir\"");
  }
}

}  // namespace
}  // namespace settings
