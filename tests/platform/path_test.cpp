// The one conversion of a configured path: what the shell and the log get
// (the plain spelling) and what the purge's wide calls get (the extended
// one), for every way a user writes a folder.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/fs/path.h"
#include "tests/support/table_rows.h"

namespace {

struct Spelling {
  const char* name;
  PathStyle style;
  std::string given;
  std::string plain;
  std::string extended;  // Windows only; empty: not absolute
  bool absolute;
};

using table_rows::operator<<;

// A root and 20 steps of 18 characters: over the shell's 260.
std::string longPath(const std::string& root) {
  std::string path = root;
  for (int i = 0; i < 20; ++i) path += "\\第" + std::to_string(10 + i) + "层文件夹abcdefghij";
  return path;
}

class PathSpellings : public ::testing::TestWithParam<Spelling> {};

TEST_P(PathSpellings, HaveOnePlainAndOneExtendedForm) {
  const Spelling& c = GetParam();
  EXPECT_EQ(plainPath(c.given, c.style), c.plain);
  EXPECT_EQ(isAbsolutePath(c.given, c.style), c.absolute);
  if (c.style == PathStyle::Windows) {
    EXPECT_EQ(extendedPath(c.given), c.extended);
    // Converting again changes nothing.
    EXPECT_EQ(plainPath(c.plain, c.style), c.plain);
    if (c.absolute) {
      EXPECT_EQ(plainPath(c.extended, c.style), c.plain);
    }
  }
}

constexpr PathStyle W = PathStyle::Windows;
constexpr PathStyle P = PathStyle::Posix;

const Spelling kSpellings[] = {
    {"Drive", W, "C:\\报表\\daily", "C:\\报表\\daily", "\\\\?\\C:\\报表\\daily", true},
    {"DriveRoot", W, "C:\\", "C:\\", "\\\\?\\C:\\", true},
    {"ForwardSlashes", W, "C:/报表/daily/", "C:\\报表\\daily", "\\\\?\\C:\\报表\\daily", true},
    {"RepeatedAndMixed", W, "C:\\\\报表//daily\\/", "C:\\报表\\daily", "\\\\?\\C:\\报表\\daily",
     true},
    {"TrailingSeparators", W, "D:\\share\\\\", "D:\\share", "\\\\?\\D:\\share", true},
    {"DotSteps", W, "C:\\a\\.\\b\\..\\c", "C:\\a\\c", "\\\\?\\C:\\a\\c", true},
    {"DotDotStopsAtTheRoot", W, "C:\\..\\..\\a", "C:\\a", "\\\\?\\C:\\a", true},
    {"FinalDotAndBlankKept", W, "C:\\a\\b. \\c.", "C:\\a\\b. \\c.", "\\\\?\\C:\\a\\b. \\c.", true},
    {"Unc", W, "\\\\server\\share\\报表", "\\\\server\\share\\报表",
     "\\\\?\\UNC\\server\\share\\报表", true},
    {"UncForwardSlashes", W, "//server/share/报表/", "\\\\server\\share\\报表",
     "\\\\?\\UNC\\server\\share\\报表", true},
    {"UncShareRoot", W, "\\\\server\\share\\", "\\\\server\\share", "\\\\?\\UNC\\server\\share\\",
     true},
    {"UncDotDotStopsAtTheShare", W, "\\\\server\\share\\..\\x", "\\\\server\\share\\x",
     "\\\\?\\UNC\\server\\share\\x", true},
    {"ExtendedDrive", W, "\\\\?\\C:\\报表\\", "C:\\报表", "\\\\?\\C:\\报表", true},
    {"ExtendedDriveRoot", W, "\\\\?\\C:", "C:\\", "\\\\?\\C:\\", true},
    {"ExtendedUnc", W, "\\\\?\\UNC\\server\\share\\a", "\\\\server\\share\\a",
     "\\\\?\\UNC\\server\\share\\a", true},
    {"ExtendedUncLowerCase", W, "\\\\?\\unc\\server\\share", "\\\\server\\share",
     "\\\\?\\UNC\\server\\share\\", true},
    {"DeviceDrive", W, "\\\\.\\Z:\\报表\\daily", "Z:\\报表\\daily", "\\\\?\\Z:\\报表\\daily", true},
    {"DeviceUnc", W, "\\\\.\\UNC\\server\\share\\a", "\\\\server\\share\\a",
     "\\\\?\\UNC\\server\\share\\a", true},
    {"Volume", W, "\\\\?\\Volume{26a21bda-a627-11d7-9931-806e6f6e6963}\\a",
     "\\\\?\\Volume{26a21bda-a627-11d7-9931-806e6f6e6963}\\a",
     "\\\\?\\Volume{26a21bda-a627-11d7-9931-806e6f6e6963}\\a", true},
    {"Device", W, "\\\\.\\PhysicalDrive0", "\\\\.\\PhysicalDrive0", "\\\\.\\PhysicalDrive0", true},
    {"Relative", W, "daily\\05", "daily\\05", "", false},
    {"RelativeForwardSlashes", W, "daily/05", "daily\\05", "", false},
    {"DriveRelative", W, "Z:daily", "Z:daily", "", false},
    {"RootRelative", W, "\\daily", "\\daily", "", false},
    {"Empty", W, "", "", "", false},
    {"Long", W, longPath("C:"), longPath("C:"), "\\\\?\\" + longPath("C:"), true},
    {"LongExtendedWithForwardSlashes", W, "\\\\?\\" + longPath("C:") + "/", longPath("C:"),
     "\\\\?\\" + longPath("C:"), true},
    {"LongUnc", W, longPath("\\\\server\\share"), longPath("\\\\server\\share"),
     "\\\\?\\UNC" + longPath("\\\\server\\share").substr(1), true},
    {"PosixRepeatedDotAndFinal", P, "/srv//报表/./daily/", "/srv/报表/daily", "", true},
    {"PosixRoot", P, "//", "/", "", true},
    {"PosixDotDotKept", P, "/srv/link/../daily", "/srv/link/../daily", "", true},
    {"PosixBackslashIsAName", P, "/srv/a\\b", "/srv/a\\b", "", true},
    {"PosixRelative", P, "daily//05/", "daily/05", "", false},
    {"PosixDot", P, "./", ".", "", false},
};

INSTANTIATE_TEST_SUITE_P(Table, PathSpellings, ::testing::ValuesIn(kSpellings),
                         table_rows::RowName());

}  // namespace
