// The short cuts a clean takes for every file give what the general code gives:
// names shown, extensions matched, dates converted, log lines refilled.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <random>

#include "platform/error.h"
#include "platform/fs/path.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"
#include "purge/log_line.h"
#include "settings/conversions.h"
#include "tests/purge/purge_fixture.h"
#include "tests/support/locale_scope.h"
#include "tests/support/table_rows.h"

namespace purge::testing {
namespace {

// --- display names -------------------------------------------------------------

struct NameCase {
  const char* name;
  std::string fileName;
  bool plain;  // shown as it is
};

// Where it is the path delimiter no name holds one, and it is shown as it is.
constexpr bool kBackslashPlain = kPathDelimiter == '\\';

class DisplayNameFastPath : public ::testing::TestWithParam<NameCase> {};

TEST_P(DisplayNameFastPath, GivesWhatTheConvertersGiveInAUtf8Locale) {
#ifndef _WIN32
  // Windows gives names in UTF-8 (from the wide calls) whatever the locale.
  LocaleScope locale("C.UTF-8");
  if (!locale.ok()) GTEST_SKIP() << "locale C.UTF-8 not available";
#endif
  const NameCase& c = GetParam();
  // In a UTF-8 locale the converters are these two.
  const std::string slow = text::escapeControls(text::sanitizeUtf8(c.fileName));

  EXPECT_EQ(text::isPlainUtf8(c.fileName), c.plain);
  EXPECT_EQ(text::displayName(c.fileName), slow);
  std::string line = "/d/05/";
  text::DisplayNames().append(line, c.fileName);
  EXPECT_EQ(line, "/d/05/" + slow);
  if (c.plain) {
    EXPECT_EQ(slow, c.fileName);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, DisplayNameFastPath,
    ::testing::Values(
        NameCase{"Ascii", "report 2024.doc", true}, NameCase{"Empty", "", true},
        NameCase{"Chinese", "财务部报告.xls", true},
        NameCase{"FourByte", "\xF0\x9F\x98\x80.txt", true},
        NameCase{"ReplacementCharItself", "a\xEF\xBF\xBD", true},
        NameCase{"C1Control", "a\xC2\x85z", false},
        NameCase{"NoBreakSpaceAfterC1", "a\xC2\xA0z", true},
        NameCase{"LineSeparator", "a\xE2\x80\xA8z", false},
        NameCase{"RightToLeftOverride", "a\xE2\x80\xAEz", false},
        NameCase{"ZeroWidthJoinerShown", "a\xE2\x80\x8Dz", true},
        NameCase{"Backslash", "a\\z", kBackslashPlain}, NameCase{"Tilde", "~$draft.doc", true},
        NameCase{"Tab", "a\tb", false}, NameCase{"NewlineAtEnd", "a\n", false},
        NameCase{"Delete", "a\x7F", false}, NameCase{"ControlFirst", std::string("\x01x"), false},
        NameCase{"InvalidByte", "bad\xFFname", false}, NameCase{"Overlong", "\xC0\xAF", false},
        NameCase{"Surrogate", "\xED\xA0\x80", false}, NameCase{"Truncated", "ab\xE4\xB8", false},
        NameCase{"LoneContinuation", "\x80", false},
        NameCase{"BeyondUnicode", "\xF4\x90\x80\x80", false}),
    table_rows::RowName());

TEST(DisplayName, IsDecodedFromTheLocaleCharacterSetWhenThatIsNotUtf8) {
#ifdef _WIN32
  GTEST_SKIP() << "names on Windows come from the wide calls, never in a locale's character set";
#endif
  LocaleScope locale("zh_CN.GBK");
  if (!locale.ok()) GTEST_SKIP() << "locale zh_CN.GBK not generated";
  // 报告 in GBK is no UTF-8; 日 in UTF-8 is not 日 in GBK.
  EXPECT_EQ(text::displayName("\xB1\xA8\xB8\xE6.doc"), "报告.doc");
  EXPECT_NE(text::displayName("\xE6\x97\xA5"), "\xE6\x97\xA5");
  EXPECT_EQ(text::displayName("plain.txt"), "plain.txt");
  EXPECT_EQ(text::displayName("a\tb"), "a\\tb");
  std::string line;
  text::DisplayNames().append(line, "\xB1\xA8\xB8\xE6.doc");
  EXPECT_EQ(line, "报告.doc") << "names made in this locale are decoded from it";
}

// --- always-purged extensions ------------------------------------------------------

bool purgedByLocale(std::string_view extension) {
  const std::string lower = text::toLowerLocale(extension);
  return lower == ".exe" || lower == ".db" || lower == ".hht" || lower == ".bat";
}

TEST(AlwaysPurged, AsciiShortCutAgreesWithTheLocaleLowerCase) {
  const std::array<std::string_view, 22> extensions = {".exe",
                                                       ".EXE",
                                                       ".ExE",
                                                       ".db",
                                                       ".Db",
                                                       ".hht",
                                                       ".HHT",
                                                       ".bat",
                                                       ".BAT",
                                                       ".bAt",
                                                       ".txt",
                                                       ".ex",
                                                       ".exee",
                                                       ".",
                                                       ".d",
                                                       ".db ",
                                                       ".exe\x01",
                                                       ".e\xFF"
                                                       "e",
                                                       ".ＥＸＥ",
                                                       ".DB.",
                                                       "exe.",
                                                       ".b@t"};
  for (const char* locale : {"C.UTF-8", "C", "zh_CN.GBK"}) {
    LocaleScope scope(locale);
    if (!scope.ok()) continue;
    for (const std::string_view e : extensions)
      EXPECT_EQ(isAlwaysPurged(e), purgedByLocale(e)) << locale << " " << e;
  }
  EXPECT_TRUE(isAlwaysPurged(".BAT"));
  EXPECT_FALSE(isAlwaysPurged(".ＥＸＥ")) << "full-width letters are no ASCII letters";
}

TEST(ExtensionOf, AgreesWithTheLastDotOrDelimiter) {
  for (const std::string_view name :
       {"a.b.c", "abc", "", ".", "..", ".hidden", "name.", "x.exe/readme", "dir.d/file",
        "\xE6\x97\xA5.DB", "a./b", "/.x"}) {
    const std::size_t at = name.find_last_of("./");
    const std::string_view expected =
        at == std::string_view::npos || name[at] != '.' ? std::string_view() : name.substr(at);
    EXPECT_EQ(extensionOf(name), expected) << name;
  }
}

// --- dates -----------------------------------------------------------------------

// What DateTimeToMilliseconds gave before it rounded inline.
std::int64_t millisecondsByLlround(TDateTime value) {
  const double whole = std::trunc(value);
  return static_cast<std::int64_t>(whole) * kMsPerDay +
         std::llround(std::fabs(value - whole) * static_cast<double>(kMsPerDay));
}

TEST(DateTimeToMilliseconds, RoundsAsLlroundDoes) {
  std::vector<TDateTime> values = {0.0,
                                   -0.0,
                                   0.5,
                                   -0.5,
                                   -1.25,
                                   45'361.999'999'999,
                                   1.0 / kMsPerDay * 0.5,
                                   -1.0 / kMsPerDay * 0.5,
                                   1.0 / kMsPerDay * 1.5,
                                   2'958'465.999'999'99,
                                   -693'593.0};
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> day(-693'594.0, 2'958'466.0);
  for (int i = 0; i < 20'000; ++i) values.push_back(day(random));
  for (std::int64_t ms :
       {0LL, 1LL, 499LL, 500LL, 86'399'999LL, -1LL, -86'400'001LL, 3'919'372'000'123LL})
    values.push_back(MillisecondsToDateTime(ms));
  for (const TDateTime v : values)
    EXPECT_EQ(DateTimeToMilliseconds(v), millisecondsByLlround(v)) << v;
}

// The clean judges and logs a file by its milliseconds; the round trip through
// TDateTime it skips gives back every one of them.
TEST(FileTimeToMilliseconds, IsTheMillisecondsOfFileTimeToDateTime) {
  using namespace std::chrono;
  const std::int64_t daysBefore1601 =
      (sys_days{year{1601} / 1 / 1} - sys_days{year{1} / 1 / 1}).count();
  const std::int64_t daysTo10000 =
      (sys_days{year{10000} / 1 / 1} - sys_days{year{1601} / 1 / 1}).count();
  const FileTime first = -daysBefore1601 * 86'400 * kFileTimeTicksPerSecond;
  const FileTime end = daysTo10000 * 86'400 * kFileTimeTicksPerSecond;    // year 10000
  const FileTime dayZero = 109'205LL * 86'400 * kFileTimeTicksPerSecond;  // 1899-12-30
  std::vector<FileTime> times = {first,
                                 first + 1,
                                 end - 1,
                                 dayZero,
                                 dayZero - 1,
                                 dayZero + 1,
                                 dayZero - 10'000,
                                 dayZero + 86'400 * kFileTimeTicksPerSecond - 1,
                                 0,
                                 133'548'000'001'234'567};
  std::mt19937_64 random(11);
  std::uniform_int_distribution<FileTime> anyTime(first, end - 1);
  for (int i = 0; i < 100'000; ++i) times.push_back(anyTime(random));
  for (const FileTime t : times) {
    EXPECT_EQ(FileTimeToMilliseconds(t, 0), DateTimeToMilliseconds(FileTimeToDateTime(t, 0))) << t;
    if (t >= first + 8 * 3600 * kFileTimeTicksPerSecond) {
      EXPECT_EQ(FileTimeToMilliseconds(t, -8 * 3600),
                DateTimeToMilliseconds(FileTimeToDateTime(t, -8 * 3600)))
          << t;
    }
  }
  EXPECT_THROW(FileTimeToMilliseconds(first - 1, 0), EConvertError);
  EXPECT_THROW(FileTimeToMilliseconds(end, 0), EConvertError);
}

TEST(FileTimeToDateTime, FirstAndLastDayOfTheCalendarByTheirDayNumbers) {
  using namespace std::chrono;
  const std::int64_t daysBefore1601 =
      (sys_days{year{1601} / 1 / 1} - sys_days{year{1} / 1 / 1}).count();
  const FileTime firstTick = -daysBefore1601 * 86'400 * kFileTimeTicksPerSecond;
  EXPECT_EQ(FormatIsoDate(FileTimeToDateTime(firstTick, 0)), "0001-01-01");
  EXPECT_THROW(FileTimeToDateTime(firstTick - 1, 0), EConvertError);
  EXPECT_EQ(FormatIsoDate(FileTimeToDateTime(firstTick - 1, 1)), "0001-01-01");
  EXPECT_THROW(FileTimeToDateTime(firstTick, -1), EConvertError);
}

TEST(StrToInt, DigitRunsOfAnyLengthReadAsTheirValueOrRaise) {
  EXPECT_EQ(settings::StrToInt("7"), 7);
  EXPECT_EQ(settings::StrToInt("000000007"), 7);
  EXPECT_EQ(settings::StrToInt("999999999"), 999'999'999);
  EXPECT_EQ(settings::StrToInt("1234567890"), 1'234'567'890);
  EXPECT_EQ(settings::StrToInt("0000000000000000007"), 7);
  EXPECT_THROW(settings::StrToInt("12345678x"), EConvertError);
  EXPECT_THROW(settings::StrToInt("9999999999"), EConvertError);
}

// --- log lines -------------------------------------------------------------------

TEST(LogLine, FileLineIsTheDeletedOrFailedLineOfTheDisplayName) {
#ifndef _WIN32
  LocaleScope locale("C.UTF-8");
  if (!locale.ok()) GTEST_SKIP() << "locale C.UTF-8 not available";
#endif
  const TDateTime date = EncodeDateTime({2024, 3, 1, 14, 20, 0, 0});
  for (const std::string name : {"a.txt", "报告.doc", "bad\xFF", "tab\tname"}) {
    // Refilled strings start cleared; one that already holds text keeps it.
    std::string line = "kept:";
    appendFileLine(line, "/d/05/", name, DateTimeToMilliseconds(date), fsys::Outcome{},
                   text::DisplayNames());
    EXPECT_EQ(line, "kept:" + deletedLine("/d/05/", text::displayName(name), date));
    line.clear();
    appendFileLine(line, "/d/05/", name, DateTimeToMilliseconds(date),
                   fsys::Outcome{13, "Permission denied"}, text::DisplayNames());
    EXPECT_EQ(line, failedLine("/d/05/", text::displayName(name), date, "Permission denied"));
  }
}

// More lines than one batch holds: the second batch refills the strings of the
// first, long lines with short ones, and every line comes out exact.
// The memo takes the lines in batches (by count, or after a tenth of a
// second): every line of every batch is exact.
TEST_F(PurgeTest, LinesOfEveryBatchAreExact) {
  controls.daysText = "7";
#ifdef _WIN32
  // Wine creates files ever more slowly in a large folder: a smaller batch
  // shows the same.
  constexpr int kBatch = 1'021;
  log.memo.setBatch(kBatch);
#else
  constexpr int kBatch = 16'384;  // the purge's own
#endif
  constexpr int kFiles = kBatch + 40;
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    // Every third name long: a batch is 1 more than a multiple of 3, so in
    // whatever order the folder lists them, a string of the first batch meets
    // both a longer and a shorter line in the second.
    names.push_back(i % 3 == 0 ? "a-rather-long-file-name-number-" + std::to_string(i) + ".txt"
                               : std::to_string(i));
    old("05/" + names.back());
  }
  configure({"05"});

  purger.CleanAllFolders();

  ASSERT_EQ(controls.memo.size(), static_cast<std::size_t>(kFiles));
  EXPECT_GE(controls.appendCalls, 2);
  std::vector<std::string> expected;
  for (const std::string& name : names)
    expected.push_back(base() + pathOf("05/") + name + log_tags::kDate +
                       FormatIsoDate(localOf(hoursBefore(testNow(), 30 * 24))) + "]");
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> memo = controls.memo;
  std::sort(memo.begin(), memo.end());
  EXPECT_EQ(memo, expected);
}

}  // namespace
}  // namespace purge::testing
