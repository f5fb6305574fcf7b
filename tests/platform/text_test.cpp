#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/text/text.h"
#include "platform/text/utf8.h"
#include "tests/support/table_rows.h"

namespace {

#ifdef _WIN32
// A file saved in code page 936 on a Chinese system: the ANSI code page
// decides (936 under scripts/test-windows).
TEST(Text, SettingsFileInTheAnsiCodePage) {
  EXPECT_EQ(text::decodeSettingsFile("dirs=\xB2\xC6\xCE\xF1\xB2\xBF").utf8, "dirs=财务部");
}
#endif

// What escapes, and how: every escaped text maps back to one text.
struct EscapeCase {
  const char* name;
  const char* utf8;
  const char* shown;
};

using table_rows::operator<<;

class Escapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escapes, AsDocumented) {
  EXPECT_EQ(text::escapeControls(GetParam().utf8), GetParam().shown);
  EXPECT_EQ(text::isPlainUtf8(GetParam().utf8), std::string(GetParam().utf8) == GetParam().shown);
}

const EscapeCase kEscapeCases[] = {
    {"Plain", "报告 2024.doc", "报告 2024.doc"},
    {"LineFeed", "a\nb", "a\\nb"},
    {"CarriageReturn", "a\rb", "a\\rb"},
    {"Tab", "a\tb", "a\\tb"},
    {"OtherC0", "a\x01\x1F", "a\\x01\\x1F"},
    {"Delete", "a\x7F", "a\\x7F"},
    {"C1First", "\xC2\x80z", "\\x80z"},
    {"C1NextLine", "a\xC2\x85z", "a\\x85z"},
    {"C1Last", "a\xC2\x9F", "a\\x9F"},
    {"NoBreakSpaceAfterC1", "a\xC2\xA0", "a\xC2\xA0"},
    {"LineSeparator", "a\xE2\x80\xA8z", "a\\u2028z"},
    {"ParagraphSeparator", "a\xE2\x80\xA9z", "a\\u2029z"},
    {"LeftToRightMark", "\xE2\x80\x8E", "\\u200E"},
    {"RightToLeftMark", "\xE2\x80\x8F", "\\u200F"},
    {"LeftToRightEmbedding", "\xE2\x80\xAA", "\\u202A"},
    {"RightToLeftOverride",
     "txt.\xE2\x80\xAE"
     "exe",
     "txt.\\u202Eexe"},
    {"LeftToRightIsolate", "\xE2\x81\xA6", "\\u2066"},
    {"PopDirectionalIsolate", "\xE2\x81\xA9", "\\u2069"},
    {"ZeroWidthJoinerShown", "\xE2\x80\x8D", "\xE2\x80\x8D"},
    {"NextToTheRangesShown", "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
     "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
    {"ReplacementCharShown", "a\xEF\xBF\xBD", "a\xEF\xBF\xBD"},
#ifdef _WIN32
    {"BackslashIsTheDelimiter", "C:\\a\\b", "C:\\a\\b"},
#else
    {"Backslash", "a\\b", "a\\\\b"},
    // The name "a\n" (backslash, n) and the name a + line feed differ.
    {"BackslashN", "a\\n", "a\\\\n"},
    {"BackslashBeforeEscape", "\\\n", "\\\\\\n"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Rules, Escapes, ::testing::ValuesIn(kEscapeCases), table_rows::RowName());

TEST(Text, DisplayNamesAreSafeToShow) {
  EXPECT_EQ(text::displayName("a\nb\tc\x01"), "a\\nb\\tc\\x01");
  EXPECT_EQ(text::displayName("bad\xFF"
                              "name"),
            "bad\xEF\xBF\xBDname");
  EXPECT_EQ(text::displayName("报告.doc"), "报告.doc");
}

TEST(Text, LowerCaseInTheLocale) {
  EXPECT_EQ(text::toLowerLocale(".EXE"), ".exe");
  EXPECT_EQ(text::toLowerLocale(".Bat"), ".bat");
  // Full-width letters are no ASCII letters: they never become ".exe".
  EXPECT_NE(text::toLowerLocale(".ＥＸＥ"), ".exe");
}

TEST(Utf8, RejectsOverlongAndSurrogateSequences) {
  EXPECT_FALSE(text::isValidUtf8("\xC0\xAF"));
  EXPECT_FALSE(text::isValidUtf8("\xED\xA0\x80"));
  EXPECT_FALSE(text::isValidUtf8("\xE4\xB8"));
  EXPECT_TRUE(text::isValidUtf8("\xF0\x9F\x98\x80"));
}

}  // namespace
