#include "settings/delimited_text.h"
#include "tests/support/table_rows.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace settings {
namespace {

struct SplitCase {
  const char* name;
  std::string value;
  std::vector<std::string> items;
};

// Failures name the row, not its bytes.
using table_rows::operator<<;

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, Items) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(SplitDelimitedText(c.value), c.items) << "value: [" << c.value << "]";
}

const SplitCase kSplitCases[] = {
    // The table of the settings file's format.
    {"Comma", "a,b", {"a", "b"}},
    {"Blank", "a b", {"a", "b"}},
    {"BlanksAroundComma", "a , b", {"a", "b"}},
    {"TwoCommas", "a,,b", {"a", "", "b"}},
    {"CommaBlankComma", "a, ,b", {"a", "", "b"}},
    {"LeadingComma", ",a", {"", "a"}},
    {"TrailingComma", "a,", {"a", ""}},
    {"LoneComma", ",", {"", ""}},
    {"Empty", "", {}},
    {"QuotedWithBlank", "\"my files\",b", {"my files", "b"}},
    {"DoubledQuotes", "\"say \"\"hi\"\"\",b", {"say \"hi\"", "b"}},
    {"EmptyQuoted", "\"\"", {""}},
    {"QuoteInsideUnquoted", "x\"y", {"x\"y"}},
    {"TextAfterQuoted", "\"ab\"cd", {"ab", "cd"}},
    // Further cases.
    {"BlanksOnly", " \t ", {}},
    {"BlanksAroundList", "  a  ", {"a"}},
    {"CommaThenBlanksOnly", "a, ", {"a"}},
    {"LoneCommaThenBlank", ", ", {""}},
    {"TwoTrailingCommas", "a,,", {"a", "", ""}},
    {"RunOfBlanksIsOneSeparator", "a \t  b", {"a", "b"}},
    {"ControlCharactersAreBlanks",
     "a\x01"
     "b\x1F"
     "c\nd\re",
     {"a", "b", "c", "d", "e"}},
    {"DeleteIsNoBlank",
     "a\x7F"
     "b",
     {"a\x7F"
      "b"}},
    {"QuotedKeepsCommasAndBlanks", "\" a, b \",c", {" a, b ", "c"}},
    {"QuotedThenComma", "\"a\",", {"a", ""}},
    {"QuotedThenBlankThenItem", "\"a\" b", {"a", "b"}},
    {"QuotedThenBlanksThenComma", "\"a\"  ,  b", {"a", "b"}},
    {"QuoteAfterItemStart", "ab\"c d\"", {"ab\"c", "d\""}},
    {"DoubledQuoteInUnquoted", "x\"\"y", {"x\"\"y"}},
    {"OnlyADoubledQuote", "\"\"\"\"", {"\""}},
    // A quoted item without its closing quote runs to the end, last character
    // included.
    {"UnclosedQuote", "\"abc", {"abc"}},
    {"UnclosedQuoteKeepsSeparators", "a,\"b, c d", {"a", "b, c d"}},
    {"UnclosedAfterDoubledQuote", "\"ab\"\"", {"ab\""}},
    {"LoneQuote", "\"", {""}},
    // Multibyte characters are single steps: none of their bytes is a blank.
    {"ChineseComma", "财务部,技术部", {"财务部", "技术部"}},
    {"ChineseBlank", "市场 部", {"市场", "部"}},
    {"ChineseQuoted", "\"市场 部\",财务部", {"市场 部", "财务部"}},
    {"NoBreakSpaceIsNoBlank", "a\u00A0b", {"a\u00A0b"}},
    {"FullWidthCommaIsNoComma", "a，b", {"a，b"}},
    // What the reader delivers of the worked example.
    {"WorkedExample",
     "财务部, 技术部 \"市场 部\",,temp",
     {"财务部", "技术部", "市场 部", "", "temp"}},
};

INSTANTIATE_TEST_SUITE_P(Rules, SplitTest, ::testing::ValuesIn(kSplitCases), table_rows::RowName());

}  // namespace
}  // namespace settings
