// A NUL in a path or a name would reach the system cut short, naming another
// file than the one checked: every call of the file system refuses it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/fs/file_system.h"
#include "platform/fs/path.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::string_literals;
namespace stdfs = std::filesystem;

TEST(FileSystemNul, EveryCallRefusesAPathOrNameThatHoldsOne) {
  TempDir dir;
  (void)dir.writeFile("x", "keep");
  stdfs::create_directory(dir.path() / "sub");
  const std::string base = dir.path().string();
  const auto fileSystem = fsys::makeSystemFileSystem();

  EXPECT_EQ(fileSystem->openPath(base + "\0/sub"s, {}), nullptr);
  EXPECT_EQ(fileSystem->lastOpenFailure().system.reason, kNulReason);
  EXPECT_EQ(fileSystem->openPath(base, {"sub\0x"s}), nullptr);
  EXPECT_EQ(fileSystem->lastOpenFailure().system.reason, kNulReason);

  const auto folder = fileSystem->openPath(base, {});
  ASSERT_NE(folder, nullptr);
  // ".\0" and "..\0x" would be the folder itself and its parent.
  for (const std::string& name : {".\0"s, "..\0x"s, "sub\0x"s}) {
    EXPECT_EQ(folder->openFolder(name), nullptr);
    EXPECT_EQ(folder->lastOpenFailure().kind, fsys::OpenFailure::Kind::System);
    EXPECT_EQ(folder->lastOpenFailure().system.reason, kNulReason);
    EXPECT_EQ(folder->openGranting(name), nullptr);
  }
  EXPECT_EQ(folder->deleteFile("x\0y"s).reason, kNulReason);
  EXPECT_EQ(folder->removeFolder("sub\0y"s).reason, kNulReason);
  EXPECT_EQ(folder->createFolder("new\0y"s).reason, kNulReason);

  EXPECT_TRUE(stdfs::exists(dir.path() / "x"));
  EXPECT_TRUE(stdfs::is_directory(dir.path() / "sub"));
  EXPECT_FALSE(stdfs::exists(dir.path() / "new"));
}

}  // namespace
