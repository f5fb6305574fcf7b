#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "platform/error.h"
#include "platform/text/utf8.h"
#include "tests/support/locale_scope.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <grp.h>
#include <unistd.h>
#endif

namespace settings {
namespace {

using namespace std::string_view_literals;

class IniFileTest : public ::testing::Test {
 protected:
  // The text as a settings file saved on this system holds it.
  IniFile load(std::string_view text) const {
    return IniFile(dir_.writeFile("config.ini", savedOnThisSystem(text)));
  }

  TempDir dir_;
};

// --- reading rules -----------------------------------------------------------

struct ReadCase {
  const char* name;
  const char* file;
  const char* section;
  const char* key;
  const char* expected;  // with "<default>" as the default text
};

// Failures name the row, not its bytes.
using table_rows::operator<<;

class IniReadTest : public IniFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadTest, DeliversValue) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(load(c.file).ReadString(c.section, c.key, "<default>"), c.expected);
}

const ReadCase kReadCases[] = {
    {"Plain", "[config]\ndir=abc\n", "config", "dir", "abc"},
    {"NoFinalLineEnd", "[config]\ndir=abc", "config", "dir", "abc"},
    {"CrLf", "[config]\r\ndir=abc\r\ndirs=x\r\n", "config", "dir", "abc"},
    {"CrLfLastKey", "[config]\r\ndir=abc\r\ndirs=x\r\n", "config", "dirs", "x"},
    // A lone CR ends a line too, and CR CR LF is one line end with no CR left.
    {"LoneCr", "[config]\rdir=abc\rdirs=x\r", "config", "dirs", "x"},
    {"LoneCrNoFinalEnd", "[config]\rdir=abc", "config", "dir", "abc"},
    {"CrCrLf", "[config]\r\r\ndir=abc\r\r\ndirs=x\r\r\n", "config", "dir", "abc"},
    {"CrCrLfLastKey", "[config]\r\r\ndir=abc\r\r\ndirs=x", "config", "dirs", "x"},
    {"MixedEnds", "[config]\ndir=a\r\ndeltype=1\rdirs=x\r\r\ndelday=7", "config", "dirs", "x"},
    {"CrBeforeBlanksTrimmed", "[config]\rdir = abc \t\r", "config", "dir", "abc"},
    {"NamesInFileUpperCase", "[CONFIG]\nDIR=abc\n", "config", "dir", "abc"},
    {"NamesAskedMixedCase", "[config]\ndir=abc\n", "Config", "dIR", "abc"},
    {"ValueCaseKept", "[config]\ndir=AbC\n", "config", "dir", "AbC"},
    {"BlanksAroundValue", "[config]\ndir = \t abc \t \n", "config", "dir", "abc"},
    {"BlanksInsideValueKept", "[config]\ndir = a \t b \n", "config", "dir", "a \t b"},
    {"BlanksAroundKeyName", "[config]\n \t dir \t = abc\n", "config", "dir", "abc"},
    {"BlanksAroundSection", "  [ config ]  \ndir=abc\n", "config", "dir", "abc"},
    {"TextAfterSectionIgnored", "[config] ; main settings\ndir=abc\n", "config", "dir", "abc"},
    {"SectionNameToLastBracket", "[con]fig]\ndir=abc\n", "config", "dir", "<default>"},
    {"SectionWithoutBracket", "[config\ndir=abc\n", "config", "dir", "<default>"},
    {"FirstEqualsSplits", "[config]\ndir=a=b\n", "config", "dir", "a=b"},
    {"SemicolonInValueKept", "[config]\ndir=a;b ; c\n", "config", "dir", "a;b ; c"},
    {"CommentLineIsNoKey", "[config]\n;dir=x\n", "config", "dir", "<default>"},
    {"IndentedCommentLine", "[config]\n  ; dir=x\ndir=y\n", "config", "dir", "y"},
    {"LineWithoutEqualsIsNoKey", "[config]\ndir\ndir=y\n", "config", "dir", "y"},
    {"EmptyValueIsNotDefault", "[config]\ndir=\n", "config", "dir", ""},
    {"BlankValueIsEmpty", "[config]\ndir=  \t\n", "config", "dir", ""},
    {"MissingKey", "[config]\ndirs=a\n", "config", "dir", "<default>"},
    {"MissingSection", "[other]\ndir=a\n", "config", "dir", "<default>"},
    {"KeyBeforeAnySection", "dir=a\n[config]\n", "config", "dir", "<default>"},
    {"KeyOfLaterSection", "[config]\n[other]\ndir=a\n", "config", "dir", "<default>"},
    {"KeyOfEarlierSection", "[other]\ndir=a\n[config]\ndir=b\n", "config", "dir", "b"},
    {"FirstKeyWins", "[config]\ndir=a\nDIR=b\n", "config", "dir", "a"},
    {"FirstSectionOnlySearched", "[config]\ndirs=a\n[Config]\ndir=b\n", "config", "dir",
     "<default>"},
    {"EmptyFile", "", "config", "dir", "<default>"},
    {"Utf8Value", "[config]\ndirs=财务部, 技术部\n", "config", "dirs", "财务部, 技术部"},
    // One enclosing pair of the same quote goes, nothing else.
    {"DoubleQuotePair", "[config]\ndir=\"a b\"\n", "config", "dir", "a b"},
    {"SingleQuotePair", "[config]\ndir='a b'\n", "config", "dir", "a b"},
    {"QuotesKeepInnerBlanks", "[config]\ndir =  \"  a  \"  \n", "config", "dir", "  a  "},
    {"OnlyOnePairRemoved", "[config]\ndir=\"\"a\"\"\n", "config", "dir", "\"a\""},
    {"EmptyQuotedValue", "[config]\ndir=\"\"\n", "config", "dir", ""},
    {"LoneQuoteKept", "[config]\ndir=\"\n", "config", "dir", "\""},
    {"MixedQuotesKept", "[config]\ndir=\"a'\n", "config", "dir", "\"a'"},
    {"OpeningQuoteOnlyKept", "[config]\ndir=\"a b\n", "config", "dir", "\"a b"},
    {"ClosingQuoteOnlyKept", "[config]\ndir=a b\"\n", "config", "dir", "a b\""},
    {"InnerQuotesKept", "[config]\ndir=a\"b\"\n", "config", "dir", "a\"b\""},
    {"QuotedListLosesOuterQuotes", "[config]\ndirs=\"a b\",\"c\"\n", "config", "dirs", "a b\",\"c"},
};

INSTANTIATE_TEST_SUITE_P(Rules, IniReadTest, ::testing::ValuesIn(kReadCases),
                         table_rows::RowName());

// --- the 2,047-character cut -------------------------------------------------

struct CutCase {
  const char* name;
  std::string prefix, unit, suffix;  // the value: prefix, count units, suffix
  std::size_t count;
  std::size_t expectedUnits;  // the value delivered: that many units
};

class IniCutTest : public IniFileTest, public ::testing::WithParamInterface<CutCase> {};

std::string repeat(const std::string& unit, std::size_t count) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) s += unit;
  return s;
}

TEST_P(IniCutTest, CutsAt2047Characters) {
  const CutCase& c = GetParam();
  const std::string value = c.prefix + repeat(c.unit, c.count) + c.suffix;
  const std::string got = load("[config]\ndirs=" + value + "\n").ReadString("config", "dirs", "");
  EXPECT_EQ(got, repeat(c.unit, c.expectedUnits));
  EXPECT_TRUE(text::isValidUtf8(got));
}

const CutCase kCutCases[] = {
    {"Short2046", "", "a", "", 2046, 2046},
    {"Exactly2047", "", "a", "", 2047, 2047},
    {"OneOver", "", "a", "", 2048, 2047},
    {"Long", "", "a", "", 5000, 2047},
    // A character is one character whatever its length in bytes.
    {"ChineseExactly2047", "", "财", "", 2047, 2047},
    {"ChineseLong", "", "财", "", 3000, 2047},
    {"FourByteCharacters", "", "\xF0\x9F\x98\x80", "", 2100, 2047},
    // The quotes go first, then the cut: 2,048 characters with the quotes
    // deliver the 2,046 inside.
    {"QuotedFits", "\"", "a", "\"", 2046, 2046},
    {"QuotedLong", "\"", "a", "\"", 3000, 2047},
};

INSTANTIATE_TEST_SUITE_P(Limit, IniCutTest, ::testing::ValuesIn(kCutCases), table_rows::RowName());

// --- the file itself ---------------------------------------------------------

TEST_F(IniFileTest, MissingFileGivesDefaults) {
  const IniFile ini((dir_.path() / "no-such.ini").string());
  EXPECT_EQ(ini.State(), IniFile::FileState::Missing);
  EXPECT_EQ(ini.ReadString("config", "dir", ""), "");
  EXPECT_EQ(ini.ReadString("config", "dir", "x y"), "x y");
}

TEST_F(IniFileTest, FolderInPlaceOfFileGivesDefaults) {
  const IniFile ini(dir_.path().string());
  EXPECT_EQ(ini.State(), IniFile::FileState::Unreadable);
  EXPECT_EQ(ini.ReadString("config", "dir", "none"), "none");
}

#ifdef _WIN32
// Held open by a program that shares no reading.
TEST_F(IniFileTest, UnreadableFileGivesDefaults) {
  const std::string path = dir_.writeFile("config.ini", "[config]\ndir=abc\n");
  const HANDLE held = CreateFileW((dir_.path() / "config.ini").wstring().c_str(), GENERIC_READ, 0,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(IniFile(path).ReadString("config", "dir", "none"), "none");
  CloseHandle(held);
  EXPECT_EQ(IniFile(path).ReadString("config", "dir", "none"), "abc");
}
#else
// Permissions do not stop root, and CI runs as root: the file is read in a
// child process that has given root up (to nobody) first.
TEST_F(IniFileTest, UnreadableFileGivesDefaults) {
  const std::string path = dir_.writeFile("config.ini", "[config]\ndir=abc\n");
  namespace fs = std::filesystem;
  fs::permissions(path, fs::perms::none);
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::others_exec);
  const auto readAsSomeoneElse = [&path] {
    constexpr unsigned kNobody = 65534;
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
         setresuid(kNobody, kNobody, kNobody) != 0))
      std::_Exit(2);
    const IniFile ini(path);
    const bool defaults = ini.State() == IniFile::FileState::Unreadable &&
                          ini.ReadString("config", "dir", "none") == "none";
    std::_Exit(defaults ? 0 : 1);
  };
  EXPECT_EXIT(readAsSomeoneElse(), ::testing::ExitedWithCode(0), "");
}
#endif

// A narrow path cannot reach this folder on Windows, where it is in the ANSI
// code page; the file is opened by its wide path there.
TEST_F(IniFileTest, FileInAFolderWithAChineseNameIsRead) {
  const std::string path = dir_.writeFile("财务部 Ελλάδα/config.ini", "[config]\ndir=abc\n");
  EXPECT_EQ(IniFile(path).ReadString("config", "dir", ""), "abc");
}

TEST_F(IniFileTest, ReadOnceOnConstruction) {
  const std::string path = dir_.writeFile("config.ini", "[config]\ndir=old\n");
  const IniFile ini(path);
  dir_.writeFile("config.ini", "[config]\ndir=new\n");
  EXPECT_EQ(ini.State(), IniFile::FileState::Read);
  EXPECT_EQ(ini.ReadString("config", "dir", ""), "old");
}

// --- bytes no rule decodes ---------------------------------------------------

// The value that holds such a byte raises, naming the key and the byte's
// offset; the other keys read as usual. (0xFF decodes neither as UTF-8 nor as
// GB18030, under the test's C.UTF-8 locale.)
TEST_F(IniFileTest, ValueWithUndecodableByteRaisesNamingKeyAndOffset) {
  const std::string path = dir_.writeFile("config.ini",
                                          "[config]\ndir=/srv\ndirs=a,\xFF"
                                          "b\ndelday=7\n");
  const IniFile ini(path);
  EXPECT_EQ(ini.ReadString("config", "dir", ""), "/srv");
  EXPECT_EQ(ini.ReadString("config", "delday", ""), "7");
  try {
    (void)ini.ReadString("config", "dirs", "");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "设置文件 " + path + " 中 \"dirs\" 的值含有无法解码的字节 0xFF（文件偏移 25）");
  }
}

struct UndecodableCase {
  const char* name;
  std::string_view file;
  bool raises;  // reading "dirs"
};

class IniUndecodableTest : public IniFileTest,
                           public ::testing::WithParamInterface<UndecodableCase> {};

TEST_P(IniUndecodableTest, OnlyTheDeliveredValueCounts) {
  const IniFile ini = load(GetParam().file);
  if (GetParam().raises)
    EXPECT_THROW((void)ini.ReadString("config", "dirs", ""), Exception);
  else
    EXPECT_NO_THROW((void)ini.ReadString("config", "dirs", ""));
}

const UndecodableCase kUndecodableCases[] = {
    {"InValue", "[config]\ndirs=\xFF\n", true},
    {"InsideQuotes", "[config]\ndirs=\"a\xFF\"\n", true},
    {"InUtf8AfterByteOrderMark", "\xEF\xBB\xBF[config]\ndirs=\xC3(\n", true},
    {"LoneSurrogateInUtf16", "\xFF\xFE[\0c\0o\0n\0f\0i\0g\0]\0\n\0d\0i\0r\0s\0=\0\x00\xD8"sv, true},
    {"InComment", "[config]\n;\xFF\ndirs=a\n", false},
    {"InOtherKey", "[config]\ndir=\xFF\ndirs=a\n", false},
    {"InOtherSection", "[other]\ndirs=\xFF\n[config]\ndirs=a\n", false},
    {"InLaterKeyOfSameName", "[config]\ndirs=a\ndirs=\xFF\n", false},
};

INSTANTIATE_TEST_SUITE_P(Bytes, IniUndecodableTest, ::testing::ValuesIn(kUndecodableCases),
                         table_rows::RowName());

TEST_F(IniFileTest, UndecodableByteCutOffWithTheValueDoesNotCount) {
  const IniFile ini = load("[config]\ndirs=" + std::string(2047, 'a') + "\xFF\n");
  EXPECT_EQ(ini.ReadString("config", "dirs", ""), std::string(2047, 'a'));
}

TEST_F(IniFileTest, ByteOrderMarkDoesNotHideFirstSection) {
  const IniFile ini = load("\xEF\xBB\xBF[config]\r\ndir=财务部\r\n");
  EXPECT_EQ(ini.ReadString("config", "dir", ""), "财务部");
}

TEST_F(IniFileTest, ByteOrderMarkMeansUtf8WhateverTheLocale) {
  const std::string path = dir_.writeFile("config.ini", "\xEF\xBB\xBF[config]\ndir=财务部\n");
  const LocaleScope c("C", LC_CTYPE);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(IniFile(path).ReadString("config", "dir", ""), "财务部");
}

TEST_F(IniFileTest, FileInChineseCodePageDecoded) {
  // 财务部, 技术部 and a section name, in GBK.
  const std::string path = dir_.writeFile(
      "config.ini", "[config]\r\ndirs=\xB2\xC6\xCE\xF1\xB2\xBF, \xBC\xBC\xCA\xF5\xB2\xBF\r\n");
#ifdef _WIN32
  // The system's ANSI code page decides, not the C library's locale.
  if (GetACP() != 936) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 936";
  EXPECT_EQ(IniFile(path).ReadString("config", "dirs", ""), "财务部, 技术部");
  return;
#endif
  for (const char* name : {"zh_CN.GBK", "zh_CN.gbk", "zh_CN.GB18030", "zh_CN.gb18030"}) {
    const LocaleScope gbk(name, LC_CTYPE);
    if (!gbk.ok()) continue;
    EXPECT_EQ(IniFile(path).ReadString("config", "dirs", ""), "财务部, 技术部") << name;
    return;
  }
  GTEST_SKIP() << "no Chinese locale with a GBK character set installed";
}

}  // namespace
}  // namespace settings
