#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/file_system.h"
#include "platform/time/clock.h"
#include "platform/time/file_time.h"
#include "purge/memo_slices.h"
#include "purge/purger.h"
#include "settings/folder_set.h"
#include "tests/support/fixed_bias.h"
#include "tests/support/log_tags.h"
#include "tests/support/manual_clock.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace purge::testing {

// Table rows print as their name. GoogleTest looks for the printer by the
// row type's namespace alone: the rows live in each test file's unnamed
// namespace, which is this one in every file that includes this header.
namespace {
using table_rows::operator<<;
}  // namespace

namespace stdfs = std::filesystem;
using SysTime = std::chrono::sys_time<std::chrono::milliseconds>;

// A path in UTF-8, as the program holds paths, whatever the system's
// narrow character set (on Windows path::string() gives the ANSI code page).
std::string utf8Of(const stdfs::path& path);
// A relative path written with '/' in the system's form.
std::string pathOf(std::string relative);

// True when the tests run under Wine, whose file system differs from Windows'
// in what a test can set up (no creation time of its own, no links).
bool runningUnderWine();

// A file time from a UTC moment.
FileTime fileTimeOf(SysTime utc);

// A fresh folder below root (the system's temporary folder by default),
// removed with its content. Relative paths are UTF-8 with '/'; on Windows they
// are reached through the \\?\ prefix, so that names ending in a dot or a blank
// and paths longer than 260 characters can be made.
class TempTree {
 public:
  explicit TempTree(const stdfs::path& root = stdfs::temp_directory_path());

  const stdfs::path& root() const { return dir_.path(); }
  stdfs::path operator/(const std::string& relative) const { return at(relative); }
  // The path the fixture itself uses (extended on Windows).
  stdfs::path at(const std::string& relative) const;

  // Creates the file (and its folders) with the given last-write time.
  stdfs::path file(const std::string& relative, SysTime lastWrite) const;
  stdfs::path folder(const std::string& relative) const;
  bool exists(const std::string& relative) const;
  // Every entry left below relative, as sorted relative paths ("a/", "a/f").
  std::vector<std::string> left(const std::string& relative = "") const;

 private:
  TempDir dir_;
};

// The window's controls as the purge sees them.
class FakeControls : public PurgeControls {
 public:
  int dateTypeIndex() const override { return dateType; }
  std::string daysToKeepText() const override {
    ++daysReads;
    return daysText;
  }
  // What the window's memo is handed (the memo's slices of a pass's lines).
  void appendLog(std::string_view lines) {
    for (std::size_t at = 0; at < lines.size();) {
      const std::size_t end = lines.find('\n', at);
      memo.emplace_back(lines.substr(at, end - at));
      at = end + 1;
    }
    ++appendCalls;
  }

  int dateType = 1;
  std::string daysText = "7";
  std::vector<std::string> memo;
  int appendCalls = 0;
  mutable int daysReads = 0;
};

// The lines of a pass as the window takes them (the memo's slices into the
// controls' memo), and to one more sink when a test sets one.
struct TestLog : LineSink {
  explicit TestLog(FakeControls& controls)
      : memo([&controls](std::string_view lines) { controls.appendLog(lines); }) {}
  void line(LineKind kind, std::string_view text) override {
    memo.line(kind, text);
    if (also != nullptr) also->line(kind, text);
  }
  void idle() override { memo.idle(); }
  void flush() override { memo.flush(); }

  MemoSlices memo;
  LineSink* also = nullptr;
};

// The moment tests take for now: 10 March 2024, 12:00 local, 8 hours east.
TDateTime testNow();
constexpr std::int64_t kTestBiasSeconds = 8 * 3600;

// The UTC moment of a local time under the bias, and back.
SysTime utcOf(TDateTime local, std::int64_t biasSeconds = kTestBiasSeconds);
TDateTime localOf(SysTime utc, std::int64_t biasSeconds = kTestBiasSeconds);
SysTime hoursBefore(TDateTime local, double hours);

// The system's file system with hooks at the moments a test needs to step in:
// after an entry is listed, before a folder is opened, instead of a deletion.
class SeamFileSystem : public fsys::FileSystem {
 public:
  std::unique_ptr<fsys::Folder> openPath(const std::string& base,
                                         const std::vector<std::string>& below) override;

  std::function<void(fsys::Entry&)> onListed;
  // The listing fails before giving this entry when it returns a failure:
  // neither it nor the rest of the listing is given.
  std::function<std::optional<fsys::Outcome>(const fsys::Entry&)> listingFails;
  std::function<void(const std::string& name)> beforeOpen;
  std::function<std::optional<fsys::Outcome>(const std::string& name)> onDelete;
  mutable std::mutex hookMutex;

  fsys::OpenFailure lastOpenFailure() const override { return failure_; }

 private:
  std::unique_ptr<fsys::FileSystem> real_ = fsys::makeSystemFileSystem();
  fsys::OpenFailure failure_;
};

// A purge over the system's file system: a temporary tree, the folder set,
// the controls it reports to, and a clock and bias that stand still.
struct PurgeRig {
  PurgeRig() { purger.setSink(&log); }

  TempTree tree;
  settings::FolderSet folders;
  FakeControls controls;
  TestLog log{controls};
  ManualClock clock{testNow()};
  FixedBias bias{kTestBiasSeconds};
  std::unique_ptr<fsys::FileSystem> fileSystem = fsys::makeSystemFileSystem();
  Purger purger{controls, folders, clock, bias, *fileSystem};
};

// A purge over a base folder "base/" of a temporary tree, with an old canary
// outside it ("outside/old.txt", "outside/keep.exe") that must always survive.
class PurgeTest : public ::testing::Test, protected PurgeRig {
 protected:
  PurgeTest();

  std::string base() const { return folders.BaseDir; }
  // A file below the base folder, last written that many hours before now.
  stdfs::path aged(const std::string& relative, double hours);
  stdfs::path old(const std::string& relative) { return aged(relative, 30 * 24); }
  stdfs::path young(const std::string& relative) { return aged(relative, 1); }
  void configure(std::vector<std::string> names);
  bool exists(const std::string& relative) const { return tree.exists("base/" + relative); }
  std::vector<std::string> left(const std::string& relative = "") const {
    return tree.left("base/" + relative);
  }
  bool canaryIntact() const;

  // The same purge over the file system with test hooks.
  SeamFileSystem seams;
  Purger seamPurger{controls, folders, clock, bias, seams};
};

// The entries of a folder as the file system reports them.
std::vector<fsys::Entry> listEntries(const stdfs::path& folder);

}  // namespace purge::testing
