// What the settings reader takes from outside: a value ends at its first NUL,
// and only a regular file of a sane size is read, without ever blocking.
#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "platform/fs/whole_file.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace settings {
namespace {

using namespace std::string_literals;

struct NulCase {
  const char* label;
  std::string file;
  std::string dirs;
};

std::ostream& operator<<(std::ostream& os, const NulCase& c) {
  return os << c.label;
}

class NulInAValue : public ::testing::TestWithParam<NulCase> {};

// "..<NUL>x" must never reach the purge as a name that is not "..": the
// check against ".." and the file system then see the same text.
TEST_P(NulInAValue, EndsTheValueAsTheProfileReaderDoes) {
  TempDir dir;
  const IniFile ini(dir.writeFile("config.ini", GetParam().file));
  EXPECT_EQ(ini.ReadString("config", "dirs", "none"), GetParam().dirs);
}

INSTANTIATE_TEST_SUITE_P(
    Files, NulInAValue,
    ::testing::Values(
        NulCase{"DotDotNulX", "[config]\ndirs=..\0x\n"s, ".."},
        NulCase{"DotNul", "[config]\ndirs=.\0\n"s, "."},
        NulCase{"QuotedValue", "[config]\ndirs=\"a\0b\"\n"s, "a"},
        NulCase{"NulFirst", "[config]\ndirs=\0abc\n"s, ""},
        // U+0000 of a UTF-16 file decodes to the same NUL.
        NulCase{"Utf16", "\xFF\xFE[\0c\0o\0n\0f\0i\0g\0]\0\n\0d\0i\0r\0s\0=\0.\0.\0\0\0x\0\n\0"s,
                ".."}),
    [](const auto& info) { return std::string(info.param.label); });

struct CutCase {
  const char* label;
  std::string file;
  const char* refusedKey;  // nullptr: read
  std::string dir;         // as read (before a refusal: what was read until then)
};

std::ostream& operator<<(std::ostream& os, const CutCase& c) {
  return os << c.label;
}

std::string times(std::size_t count, const std::string& text) {
  std::string all;
  for (std::size_t i = 0; i < count; ++i) all += text;
  return all;
}

constexpr std::size_t kCut = IniFile::kMaxValueLength;

class ValueAtTheCut : public ::testing::TestWithParam<CutCase> {};

// A folder cut short is another folder: "dir" and "dirs" past the cut are
// refused by key, the other keys keep the reader's cut.
TEST_P(ValueAtTheCut, RefusesAFolderCutShort) {
  const CutCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.writeFile("config.ini", c.file);
  const IniFile ini(path);
  SettingsTexts texts;
  if (c.refusedKey == nullptr) {
    ReadSettingsTexts(ini, texts);
  } else {
    try {
      ReadSettingsTexts(ini, texts);
      FAIL() << "read";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "设置文件 " + path + " 中 \"" + c.refusedKey + "\" 的值长于 2047 " +
                                 "个字符，不能使用");
    }
  }
  EXPECT_EQ(texts.dir, c.dir);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ValueAtTheCut,
    ::testing::Values(
        CutCase{"DirAtTheCut", "[config]\ndir=" + times(kCut, "/") + "\n", nullptr,
                times(kCut, "/")},
        CutCase{"DirPastTheCut", "[config]\ndir=" + times(70000, "/") + "srv/x\n", "dir", ""},
        CutCase{"QuotedDirPastTheCut", "[config]\ndir=\"" + times(kCut + 1, "a") + "\"\n", "dir",
                ""},
        // Counted in characters, as the reader cuts (a byte-order mark: UTF-8
        // under any code page).
        CutCase{"WideDirAtTheCut", "\xEF\xBB\xBF[config]\ndir=" + times(kCut, "报") + "\n", nullptr,
                times(kCut, "报")},
        CutCase{"WideDirPastTheCut", "\xEF\xBB\xBF[config]\ndir=" + times(kCut + 1, "报") + "\n",
                "dir", ""},
        CutCase{"DirsPastTheCut", "[config]\ndir=/srv\ndirs=a," + times(kCut, "b") + "\n", "dirs",
                "/srv"},
        // The value ends at its NUL before any cut.
        CutCase{"NulBeforeTheCut", "[config]\ndir=/srv"s + '\0' + times(kCut, "x") + "\n", nullptr,
                "/srv"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SettingsTexts, OtherKeysAreCutAsBefore) {
  TempDir dir;
  const IniFile ini(dir.writeFile("config.ini", "[config]\ndelday=" + times(kCut + 5, "9") + "\n"));
  SettingsTexts texts;
  ReadSettingsTexts(ini, texts);
  EXPECT_EQ(texts.delday, times(kCut, "9"));
}

TEST(SettingsFileKinds, FolderIsRefusedWithItsReason) {
  TempDir dir;
  const IniFile ini(dir.path().string());
  EXPECT_EQ(ini.State(), IniFile::FileState::Unreadable);
  EXPECT_EQ(SettingsFileProblem(ini, "x"), "无法读取设置文件：x（是文件夹，不是普通文件）");
}

TEST(SettingsFileKinds, FileLargerThanTheBoundIsRefusedAndOneAtItIsRead) {
  TempDir dir;
  std::string bytes = "[config]\ndir=abc\n";
  bytes.resize(fsys::kMaxWholeFileBytes, ';');
  const IniFile atBound(dir.writeFile("at.ini", bytes));
  EXPECT_EQ(atBound.State(), IniFile::FileState::Read);
  EXPECT_EQ(atBound.ReadString("config", "dir", ""), "abc");
  bytes.push_back(';');
  const IniFile over(dir.writeFile("over.ini", bytes));
  EXPECT_EQ(over.State(), IniFile::FileState::Unreadable);
  EXPECT_EQ(SettingsFileProblem(over, "x"), "无法读取设置文件：x（大于 16 MiB）");
  EXPECT_EQ(over.ReadString("config", "dir", "none"), "none");
}

TEST(SettingsFileKinds, PathHoldingANulIsRefusedBeforeAnyCall) {
  TempDir dir;
  const std::string path = dir.writeFile("config.ini", "[config]\ndir=abc\n");
  const fsys::WholeFile file = fsys::readWholeFile(path + "\0.txt"s);
  EXPECT_EQ(file.state, fsys::WholeFile::State::Unreadable);
  EXPECT_EQ(file.reason, "名字含有空字符 (NUL)");
}

#ifndef _WIN32
// A FIFO would block a reader for ever, /dev/zero never end.
TEST(SettingsFileKinds, PipeAndEndlessDeviceAreRefusedAtOnce) {
  TempDir dir;
  const std::string fifo = (dir.path() / "config.ini").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, "/dev/zero"s}) {
    const IniFile ini(path);
    EXPECT_EQ(ini.State(), IniFile::FileState::Unreadable) << path;
    EXPECT_EQ(SettingsFileProblem(ini, "x"), "无法读取设置文件：x（不是普通文件）") << path;
  }
}
#endif

}  // namespace
}  // namespace settings
