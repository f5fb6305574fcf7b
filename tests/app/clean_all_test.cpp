// "删除全部" on the real window: the configured folders, the log, the error box.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "tests/support/form_harness.h"
#include "tests/support/log_tags.h"

namespace {

namespace fs = std::filesystem;

class CleanAll : public ::testing::Test {
 protected:
  // The harness's clock runs in UTC like the tests (TZ=UTC), so "now" on disk
  // and on the clock agree.
  CleanAll() : harness_(std::nullopt, nowOnDisk()) {
    base_ = harness_.dir() / "base";
    const int day = DayOf(nowOnDisk());
    fs::create_directories(base_ / ((day < 10 ? "0" : "") + std::to_string(day)));
  }

  void start(const std::string& dirs, const std::string& delday) {
    std::ofstream(harness_.dir() / "config.ini")
        << "[config]\ndir=" << base_.string() << "\ndirs=" << dirs
        << "\ndeltype=1\ndelday=" << delday << "\ndeltime=0:00\n";
    harness_.create();
  }

  fs::path file(const std::string& relative, int daysOld) {
    const fs::path p = base_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(24 * daysOld + 1));
    return p;
  }

  FormHarness harness_;
  fs::path base_;
};

TEST_F(CleanAll, CleansEveryConfiguredFolderAndLogsEachFile) {
  const fs::path oldA = file("a/old.txt", 10);
  const fs::path newA = file("a/new.txt", 0);
  const fs::path exeB = file("b/sub/tool.EXE", 0);
  const fs::path outside = file("c/old.txt", 10);  // not configured
  start("a,b", "7");
  harness_.form().Button2.Click();

  EXPECT_TRUE(harness_.boxes.empty()) << harness_.boxes.front().text;
  EXPECT_FALSE(fs::exists(oldA));
  EXPECT_TRUE(fs::exists(newA));
  EXPECT_FALSE(fs::exists(exeB));
  EXPECT_FALSE(fs::exists(base_ / "b" / "sub")) << "emptied subfolder removed";
  EXPECT_TRUE(fs::is_directory(base_ / "b")) << "top folder stays";
  EXPECT_TRUE(fs::exists(outside));
  const auto& lines = harness_.form().Memo1.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind(base_.string() + "/a/old.txt" + log_tags::kDate, 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind(base_.string() + "/b/sub/tool.EXE" + log_tags::kDate, 0), 0u)
      << lines[1];
}

TEST_F(CleanAll, DaysToKeepNoIntegerStopsThePassWithTheErrorBox) {
  const fs::path exe = file("a/first.exe", 0);
  start("a,b", "abc");
  const fs::path old = file("a/zz-old.txt", 10);
  const fs::path laterFolder = file("b/old.txt", 10);
  harness_.form().Button2.Click();

  ASSERT_EQ(harness_.boxes.size(), 1u);
  EXPECT_EQ(harness_.boxes[0].text, "'abc' is not a valid integer value.");
  EXPECT_TRUE(fs::exists(old));
  EXPECT_TRUE(fs::exists(laterFolder)) << "the remaining folders are not visited";
  // The always-purged file needs no days to keep; whether it came before the
  // failing file depends on the listing order, but if it went, it is logged.
  EXPECT_EQ(fs::exists(exe), harness_.form().Memo1.Lines().empty());
}

}  // namespace
