// The one conversion of a configured path: what the shell and the log get
// (the plain spelling) and what the purge's wide calls get (the extended
// one), for every way a user writes a folder.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/fs/path.h"
#include "tests/support/locale_scope.h"
#include "tests/support/table_rows.h"

namespace {

// Two tables drive two parameterized tests. Each spelling goes through plainPath and, in the
// Windows style, through extendedPath; the expected forms are then fed back to plainPath, which
// must return the same plain path. Each pair of names goes through sameFileName and fileNameKey,
// which must agree with each other. The style and the case rule are arguments, so the rows for
// both systems stand in one table without a platform guard.
struct Spelling {
  const char* name;
  PathStyle style;
  std::string given;
  std::string plain;
  std::string extended;  // Windows only; empty: not absolute
};

using table_rows::operator<<;

// A root and 20 steps of 18 characters: over the shell's 260.
std::string longPath(const std::string& root) {
  std::string path = root;
  // Counting from 10 keeps each number at two digits, so the steps are equally long: a backslash,
  // 第, two digits, four Chinese characters and ten letters make 18, and 20 steps add 360
  // characters to the root.
  for (int i = 0; i < 20; ++i) path += "\\第" + std::to_string(10 + i) + "层文件夹abcdefghij";
  return path;
}

class PathSpellings : public ::testing::TestWithParam<Spelling> {};

TEST_P(PathSpellings, HaveOnePlainAndOneExtendedForm) {
  const Spelling& c = GetParam();
  EXPECT_EQ(plainPath(c.given, c.style), c.plain);
  if (c.style == PathStyle::Windows) {
    // extendedPath takes no style, so only Windows rows reach it; the empty last column of the
    // Posix rows is not compared.
    EXPECT_EQ(extendedPath(c.given), c.extended);
    // Converting again changes nothing.
    EXPECT_EQ(plainPath(c.plain, c.style), c.plain);
    // A path that is not absolute has no extended form to convert back: plainPath of the empty
    // string is empty, not daily\05.
    if (!c.extended.empty()) {
      EXPECT_EQ(plainPath(c.extended, c.style), c.plain);
    }
  }
}

constexpr PathStyle W = PathStyle::Windows;
constexpr PathStyle P = PathStyle::Posix;

const Spelling kSpellings[] = {
    {"Drive", W, "C:\\报表\\daily", "C:\\报表\\daily", "\\\\?\\C:\\报表\\daily"},
    {"DriveRoot", W, "C:\\", "C:\\", "\\\\?\\C:\\"},
    {"ForwardSlashes", W, "C:/报表/daily/", "C:\\报表\\daily", "\\\\?\\C:\\报表\\daily"},
    {"RepeatedAndMixed", W, "C:\\\\报表//daily\\/", "C:\\报表\\daily", "\\\\?\\C:\\报表\\daily"},
    {"TrailingSeparators", W, "D:\\share\\\\", "D:\\share", "\\\\?\\D:\\share"},
    {"DotSteps", W, "C:\\a\\.\\b\\..\\c", "C:\\a\\c", "\\\\?\\C:\\a\\c"},
    {"DotDotStopsAtTheRoot", W, "C:\\..\\..\\a", "C:\\a", "\\\\?\\C:\\a"},
    {"FinalDotAndBlankKept", W, "C:\\a\\b. \\c.", "C:\\a\\b. \\c.", "\\\\?\\C:\\a\\b. \\c."},
    {"Unc", W, "\\\\server\\share\\报表", "\\\\server\\share\\报表",
     "\\\\?\\UNC\\server\\share\\报表"},
    {"UncForwardSlashes", W, "//server/share/报表/", "\\\\server\\share\\报表",
     "\\\\?\\UNC\\server\\share\\报表"},
    {"UncShareRoot", W, "\\\\server\\share\\", "\\\\server\\share", "\\\\?\\UNC\\server\\share\\"},
    {"UncDotDotStopsAtTheShare", W, "\\\\server\\share\\..\\x", "\\\\server\\share\\x",
     "\\\\?\\UNC\\server\\share\\x"},
    {"ExtendedDrive", W, "\\\\?\\C:\\报表\\", "C:\\报表", "\\\\?\\C:\\报表"},
    {"ExtendedDriveRoot", W, "\\\\?\\C:", "C:\\", "\\\\?\\C:\\"},
    {"ExtendedUnc", W, "\\\\?\\UNC\\server\\share\\a", "\\\\server\\share\\a",
     "\\\\?\\UNC\\server\\share\\a"},
    {"ExtendedUncLowerCase", W, "\\\\?\\unc\\server\\share", "\\\\server\\share",
     "\\\\?\\UNC\\server\\share\\"},
    {"DeviceDrive", W, "\\\\.\\Z:\\报表\\daily", "Z:\\报表\\daily", "\\\\?\\Z:\\报表\\daily"},
    {"DeviceUnc", W, "\\\\.\\UNC\\server\\share\\a", "\\\\server\\share\\a",
     "\\\\?\\UNC\\server\\share\\a"},
    {"Volume", W, "\\\\?\\Volume{26a21bda-a627-11d7-9931-806e6f6e6963}\\a",
     "\\\\?\\Volume{26a21bda-a627-11d7-9931-806e6f6e6963}\\a",
     "\\\\?\\Volume{26a21bda-a627-11d7-9931-806e6f6e6963}\\a"},
    {"Device", W, "\\\\.\\PhysicalDrive0", "\\\\.\\PhysicalDrive0", "\\\\.\\PhysicalDrive0"},
    {"Relative", W, "daily\\05", "daily\\05", ""},
    {"RelativeForwardSlashes", W, "daily/05", "daily\\05", ""},
    {"DriveRelative", W, "Z:daily", "Z:daily", ""},
    {"RootRelative", W, "\\daily", "\\daily", ""},
    {"Empty", W, "", "", ""},
    {"Long", W, longPath("C:"), longPath("C:"), "\\\\?\\" + longPath("C:")},
    {"LongExtendedWithForwardSlashes", W, "\\\\?\\" + longPath("C:") + "/", longPath("C:"),
     "\\\\?\\" + longPath("C:")},
    {"LongUnc", W, longPath("\\\\server\\share"), longPath("\\\\server\\share"),
     "\\\\?\\UNC" + longPath("\\\\server\\share").substr(1)},
    {"PosixRepeatedDotAndFinal", P, "/srv//报表/./daily/", "/srv/报表/daily", ""},
    {"PosixRoot", P, "//", "/", ""},
    {"PosixDotDotKept", P, "/srv/link/../daily", "/srv/link/../daily", ""},
    {"PosixBackslashIsAName", P, "/srv/a\\b", "/srv/a\\b", ""},
    {"PosixRelative", P, "daily//05/", "daily/05", ""},
    {"PosixDot", P, "./", ".", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, PathSpellings, ::testing::ValuesIn(kSpellings),
                         table_rows::RowName());

// Names the file system takes for one: the same bytes where case counts,
// the same lower case in the user's locale where it does not.
struct NamePair {
  const char* name;
  const char* a;
  const char* b;
  bool sameWhereCaseCounts;
  bool sameWhereCaseIsIgnored;
};

class NameCases : public ::testing::TestWithParam<NamePair> {};

TEST_P(NameCases, FollowTheSystemsRule) {
  const NamePair& c = GetParam();
  // Lower case depends on the character type locale. The plain C locale promises it for ASCII
  // letters only, so the rows with Ä, Σ and Ａ need a UTF-8 one for the whole test.
  const LocaleScope locale("C.UTF-8", LC_CTYPE);
  EXPECT_EQ(sameFileName(c.a, c.b, NameCase::Counts), c.sameWhereCaseCounts);
  EXPECT_EQ(sameFileName(c.a, c.b, NameCase::Ignored), c.sameWhereCaseIsIgnored);
  // Keys must be equal exactly when the names count as the same, or a lookup by key would disagree
  // with a direct comparison.
  EXPECT_EQ(fileNameKey(c.a, NameCase::Ignored) == fileNameKey(c.b, NameCase::Ignored),
            c.sameWhereCaseIsIgnored);
  // Where case counts, the key is the name itself, byte for byte.
  EXPECT_EQ(fileNameKey(c.a, NameCase::Counts), c.a);
}

// Equal bytes also have equal lower case, so no row can be true in the first column and false in
// the second.
const NamePair kNamePairs[] = {
    {"Same", "报表", "报表", true, true},
    {"AsciiCase", "Temp", "TEMP", false, true},
    {"LatinCase", "Ärger", "ärger", false, true},
    {"GreekCase", "ΣΟΦΊΑ", "σοφία", false, true},
    {"FullWidthCase", "ＡＢ", "ａｂ", false, true},
    {"Different", "temp", "temps", false, false},
    {"ChineseHasNoCase", "报表", "报告", false, false},
};

INSTANTIATE_TEST_SUITE_P(Table, NameCases, ::testing::ValuesIn(kNamePairs), table_rows::RowName());

}  // namespace
