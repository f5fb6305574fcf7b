#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "settings/conversions.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace settings {
namespace {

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
using table_rows::operator<<;

class WorkedExampleTest : public ::testing::TestWithParam<ExampleCase> {
 protected:
  TempDir dir_;
};

TEST_P(WorkedExampleTest, ReadsAndSplits) {
  std::string file = GetParam().bom;
  for (const char* line : kExampleLines) file += std::string(line) + GetParam().lineEnd;
  const IniFile ini(dir_.writeFile("config.ini", savedOnThisSystem(file)));

  SettingsTexts texts;
  ReadSettingsTexts(ini, texts);
  EXPECT_EQ(texts.dir, "D:\\share\\daily");
  EXPECT_EQ(texts.dirs, (std::vector<std::string>{"财务部", "技术部", "市场 部", "", "temp"}));
  EXPECT_EQ(texts.delday, "7");
  EXPECT_EQ(ClampDateType(StrToInt(texts.deltype)), 0);
  EXPECT_EQ(StrToTime(texts.deltime, FormatSettings{}), 18.5 / 24);
}

INSTANTIATE_TEST_SUITE_P(Files, WorkedExampleTest,
                         ::testing::Values(ExampleCase{"Lf", "", "\n"},
                                           ExampleCase{"CrLf", "", "\r\n"},
                                           ExampleCase{"BomCrLf", "\xEF\xBB\xBF", "\r\n"}),
                         table_rows::RowName());

}  // namespace
}  // namespace settings
