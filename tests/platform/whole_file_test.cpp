// What a back end found reading a file whole becomes what the start-up says:
// the reasons are given once, for both systems.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/fs/whole_file.h"
#include "tests/support/table_rows.h"

namespace fsys {
namespace {

// Passes hand-written read results to wholeFileOf and compares the state, bytes and reason it
// returns. No file is opened, so outcomes that are hard to bring about on a disk are checked like
// the others.
struct Finding {
  const char* name;
  FileRead read;
  WholeFile::State state;
  const char* bytes;
  const char* reason;
};

using table_rows::operator<<;

class Findings : public ::testing::TestWithParam<Finding> {};

TEST_P(Findings, GiveTheStateAndTheReason) {
  const Finding& c = GetParam();
  const WholeFile file = wholeFileOf(c.read);
  EXPECT_EQ(file.state, c.state);
  EXPECT_EQ(file.bytes, c.bytes);
  EXPECT_EQ(file.reason, c.reason);
}

using F = FileRead::Found;
using S = WholeFile::State;

// An empty file counts as read, not as missing, and a missing one carries no reason. Only a failed
// read passes on the system's own words; the other refusals arrive without a reason and get a
// fixed one.
const Finding kFindings[] = {
    {"Bytes", {F::Bytes, "[config]\r\n", ""}, S::Read, "[config]\r\n", ""},
    {"EmptyFile", {F::Bytes, "", ""}, S::Read, "", ""},
    {"Missing", {F::Missing, "", ""}, S::Missing, "", ""},
    {"Folder", {F::Folder, "", ""}, S::Unreadable, "", "是文件夹，不是普通文件"},
    {"NotRegular", {F::NotRegular, "", ""}, S::Unreadable, "", "不是普通文件"},
    {"TooLarge", {F::TooLarge, "", ""}, S::Unreadable, "", "大于 16 MiB"},
    {"FailedSaysTheSystemsReason", {F::Failed, "", "拒绝访问。"}, S::Unreadable, "", "拒绝访问。"},
};

INSTANTIATE_TEST_SUITE_P(Table, Findings, ::testing::ValuesIn(kFindings), table_rows::RowName());

}  // namespace
}  // namespace fsys
