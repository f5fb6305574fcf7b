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
  PathStyle style;
};

class CompletedBaseDirs : public ::testing::TestWithParam<BaseCase> {};

// A relative one is the settings file's neighbour, never the current
// folder's (a scheduler's is the system folder).
TEST_P(CompletedBaseDirs, AreTakenFromTheSettingsFileWhenRelative) {
  const BaseCase& c = GetParam();
  std::string base = c.dir;
  if (c.base == nullptr) {
    EXPECT_THROW(CompleteBaseDir(base, c.settingsFile, c.style), Exception);
    return;
  }
  CompleteBaseDir(base, c.settingsFile, c.style);
  EXPECT_EQ(base, c.base);
}

// Each system's rules, tested on both.
const BaseCase kSpellings[] = {
    BaseCase{"WindowsAbsolute", "D:\\share\\daily", "C:\\Tavrin\\config.ini", "D:\\share\\daily\\",
             PathStyle::Windows},
    BaseCase{"WindowsForwardSlashes", "D:/share/daily", "C:\\Tavrin\\config.ini",
             "D:/share/daily\\", PathStyle::Windows},
    BaseCase{"WindowsUnc", "\\\\srv\\share", "C:\\Tavrin\\config.ini", "\\\\srv\\share\\",
             PathStyle::Windows},
    BaseCase{"WindowsExtended", "\\\\?\\D:\\daily", "C:\\Tavrin\\config.ini", "\\\\?\\D:\\daily\\",
             PathStyle::Windows},
    BaseCase{"WindowsRelative", "daily", "C:\\Tavrin\\config.ini", "C:\\Tavrin\\daily\\",
             PathStyle::Windows},
    BaseCase{"WindowsDotFirst", ".\\daily", "C:\\Tavrin\\config.ini", "C:\\Tavrin\\daily\\",
             PathStyle::Windows},
    BaseCase{"WindowsParent", "..\\daily", "C:\\Tavrin\\config.ini", "C:\\Tavrin\\..\\daily\\",
             PathStyle::Windows},
    BaseCase{"WindowsDot", ".", "C:\\Tavrin\\config.ini", "C:\\Tavrin\\", PathStyle::Windows},
    BaseCase{"WindowsRootOfTheDrive", "\\daily", "C:\\Tavrin\\config.ini", "C:\\daily\\",
             PathStyle::Windows},
    BaseCase{"WindowsRootOfTheShare", "\\daily", "\\\\srv\\tools\\Tavrin\\config.ini",
             "\\\\srv\\tools\\daily\\", PathStyle::Windows},
    BaseCase{"WindowsDriveRelativeOnItsDrive", "z:daily", "Z:\\Tavrin\\config.ini",
             "Z:\\Tavrin\\daily\\", PathStyle::Windows},
    BaseCase{"WindowsDriveRelativeOnAnotherDrive", "Z:daily", "C:\\Tavrin\\config.ini", nullptr,
             PathStyle::Windows},
    BaseCase{"WindowsDriveAlone", "Z:", "C:\\Tavrin\\config.ini", nullptr, PathStyle::Windows},
    BaseCase{"PosixAbsolute", "/srv/daily", "/etc/tavrin/config.ini", "/srv/daily/",
             PathStyle::Posix},
    BaseCase{"PosixRelative", "daily", "/etc/tavrin/config.ini", "/etc/tavrin/daily/",
             PathStyle::Posix},
    BaseCase{"PosixDotFirst", "./daily/", "/etc/tavrin/config.ini", "/etc/tavrin/daily/",
             PathStyle::Posix},
    BaseCase{"PosixDotsFirst", ".//./daily", "/etc/tavrin/config.ini", "/etc/tavrin/daily/",
             PathStyle::Posix},
    BaseCase{"PosixParent", "../daily", "/etc/tavrin/config.ini", "/etc/tavrin/../daily/",
             PathStyle::Posix},
    BaseCase{"PosixDot", ".", "/etc/tavrin/config.ini", "/etc/tavrin/", PathStyle::Posix},
    BaseCase{"PosixBackslashIsAName", "a\\daily", "/etc/tavrin/config.ini", "/etc/tavrin/a\\daily/",
             PathStyle::Posix},
    BaseCase{"PosixDriveLetterIsAName", "Z:daily", "/etc/tavrin/config.ini", "/etc/tavrin/Z:daily/",
             PathStyle::Posix},
    BaseCase{"Empty", "", "config.ini", nullptr, kSystemPathStyle},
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
