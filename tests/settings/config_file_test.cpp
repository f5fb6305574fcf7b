#include "settings/config_file.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/fs/path.h"
#include "settings/conversions.h"
#include "tests/settings/temp_dir.h"

namespace settings {
namespace {

using settings::testing::TempDir;

const char* const kExampleLines[] = {
    "[config]",
    "dir = D:\\share\\daily",
    "dirs = 财务部, 技术部 \"市场 部\",,temp",
    "deltype = 0",
    "delday = 7",
    "deltime = 18:30",
};

struct ExampleCase {
  const char* name;
  const char* bom;
  const char* lineEnd;
};

// Failures name the row, not its bytes.
void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.name; }

class WorkedExampleTest : public ::testing::TestWithParam<ExampleCase> {
 protected:
  TempDir dir_;
};

TEST_P(WorkedExampleTest, ReadsAndSplits) {
  std::string file = GetParam().bom;
  for (const char* line : kExampleLines) file += std::string(line) + GetParam().lineEnd;
  const ConfigTexts texts = ReadConfigTexts(dir_.writeFile(kSettingsFileName, file));

  EXPECT_EQ(texts.dir, "D:\\share\\daily");
  EXPECT_EQ(texts.dirs, (std::vector<std::string>{"财务部", "技术部", "市场 部", "", "temp"}));
  EXPECT_EQ(texts.deltype, "0");
  EXPECT_EQ(texts.delday, "7");
  EXPECT_EQ(texts.deltime, "18:30");
  EXPECT_EQ(ClampDateType(StrToInt(texts.deltype)), 0);
  EXPECT_EQ(StrToTime(texts.deltime, FormatSettings{}), 18.5 / 24);
}

INSTANTIATE_TEST_SUITE_P(Files, WorkedExampleTest,
                         ::testing::Values(ExampleCase{"Lf", "", "\n"},
                                           ExampleCase{"CrLf", "", "\r\n"},
                                           ExampleCase{"BomCrLf", "\xEF\xBB\xBF", "\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadConfigTextsTest, MissingFileGivesEmptyTexts) {
  const TempDir dir;
  const ConfigTexts texts = ReadConfigTexts((dir.path() / kSettingsFileName).string());
  EXPECT_EQ(texts.dir, "");
  EXPECT_TRUE(texts.dirs.empty());
  EXPECT_EQ(texts.deltype, "");
  EXPECT_EQ(texts.delday, "");
  EXPECT_EQ(texts.deltime, "");
}

TEST(CompleteBaseDirTest, AppendsDelimiterOnce) {
  const std::string d(1, kPathDelimiter);
  std::string withDelimiter = "/srv/share" + d;
  std::string without = "/srv/share";
  std::string empty;
  CompleteBaseDir(withDelimiter);
  CompleteBaseDir(without);
  CompleteBaseDir(empty);
  EXPECT_EQ(withDelimiter, "/srv/share" + d);
  EXPECT_EQ(without, "/srv/share" + d);
  EXPECT_EQ(empty, "");
}

}  // namespace
}  // namespace settings
