// What the settings reader takes from outside: a value ends at its first NUL,
// and only a regular file of a sane size is read, without ever blocking.
#include <gtest/gtest.h>

#include <string>

#include "platform/fs/whole_file.h"
#include "settings/ini_file.h"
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
