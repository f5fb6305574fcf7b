// Which encoding a settings file is read in: byte-order marks first, then
// UTF-8 or the legacy set, whichever the bytes are; a text that is both is
// UTF-8 unless the legacy set is a double-byte one and every character of
// its UTF-8 reading lies below U+0800.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text.h"
#include "tests/support/locale_scope.h"
#include "tests/support/table_rows.h"

namespace settings {
namespace {

using namespace std::string_view_literals;

struct DecodeCase {
  const char* name;
  const char* locale;
  std::string_view bytes;
  std::string_view utf8;
  std::vector<text::Undecodable> undecodable;
};

using table_rows::operator<<;

class SettingsEncoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SettingsEncoding, Decodes) {
  const DecodeCase& c = GetParam();
#ifdef _WIN32
  // The system's ANSI code page takes the locale's place, and a test cannot
  // switch it: only the byte-order marks rule alike everywhere.
  if (c.bytes.substr(0, 3) != "\xEF\xBB\xBF" && c.bytes.substr(0, 2) != "\xFF\xFE" &&
      c.bytes.substr(0, 2) != "\xFE\xFF")
    GTEST_SKIP() << "the ANSI code page decides";
#else
  const LocaleScope locale(c.locale, LC_CTYPE);
  if (!locale.ok()) GTEST_SKIP() << "locale " << c.locale << " not generated";
#endif
  const text::DecodedText got = text::decodeSettingsFile(c.bytes);
  EXPECT_EQ(got.utf8, c.utf8);
  ASSERT_EQ(got.undecodable.size(), c.undecodable.size());
  for (std::size_t i = 0; i < c.undecodable.size(); ++i) {
    EXPECT_EQ(got.undecodable[i].textOffset, c.undecodable[i].textOffset) << "byte " << i;
    EXPECT_EQ(got.undecodable[i].fileOffset, c.undecodable[i].fileOffset) << "byte " << i;
    EXPECT_EQ(got.utf8.substr(got.undecodable[i].textOffset, 3), "\uFFFD") << "byte " << i;
  }
}

// 财务部 in UTF-8, in GBK (code page 936); 財務部 in Big5, whose second byte
// is "]".
constexpr std::string_view kUtf8 = "dirs=财务部";
constexpr std::string_view kGbk = "dirs=\xB2\xC6\xCE\xF1\xB2\xBF";
constexpr std::string_view kBig5 = "dirs=\xB0\x5D\xB0\xC8\xB3\xA1";

const DecodeCase kDecodeCases[] = {
    // A UTF-8 byte-order mark means UTF-8 under any locale.
    {"Utf8MarkUnderGbk",
     "zh_CN.GBK",
     "\xEF\xBB\xBF"
     "dirs=财务部",
     kUtf8,
     {}},
    {"Utf8MarkUnderC",
     "C",
     "\xEF\xBB\xBF"
     "dirs=财务部",
     kUtf8,
     {}},
    {"Utf8MarkWithInvalidByte",
     "C.UTF-8",
     "\xEF\xBB\xBF"
     "a\xFF"
     "b",
     "a\uFFFDb",
     {{1, 4}}},
    // A UTF-16 one means UTF-16, little or big endian.
    {"Utf16LittleEndian",
     "zh_CN.GBK",
     "\xFF\xFE"
     "d\0i\0r\0s\0=\0\x22\x8D\xA1\x52\xE8\x90"sv,
     kUtf8,
     {}},
    {"Utf16BigEndian",
     "C.UTF-8",
     "\xFE\xFF"
     "\0d\0i\0r\0s\0=\x8D\x22\x52\xA1\x90\xE8"sv,
     kUtf8,
     {}},
    {"Utf16SurrogatePair",
     "C.UTF-8",
     "\xFF\xFE"
     "\x3D\xD8\x00\xDE"sv,
     "\U0001F600",
     {}},
    {"Utf16LoneSurrogateAndOddByte",
     "C.UTF-8",
     "\xFF\xFE"
     "\x00\xDC"
     "a\0"
     "b"sv,
     "\uFFFDa\uFFFD",
     {{0, 2}, {4, 6}}},
    {"Utf16LineEnds",
     "C.UTF-8",
     "\xFF\xFE"
     "a\0\r\0\n\0b\0"sv,
     "a\r\nb",
     {}},
    // A legacy multibyte locale reads what is no UTF-8 in its set.
    {"GbkUnderGbk", "zh_CN.GBK", kGbk, kUtf8, {}},
    {"Utf8UnderBig5", "zh_TW", kUtf8, kUtf8, {}},
    {"Big5UnderBig5", "zh_TW", kBig5, "dirs=財務部", {}},
    {"InvalidUnderGbk", "zh_CN.GBK", "a\xFFz\xFF", "a\uFFFDz\uFFFD", {{1, 1}, {5, 3}}},
    {"TruncatedAtEndUnderGbk", "zh_CN.GBK", "a\xB2", "a\uFFFD", {{1, 1}}},
    // Else UTF-8 is UTF-8, the C locale included.
    {"Utf8UnderUtf8", "zh_CN.UTF-8", kUtf8, kUtf8, {}},
    {"Utf8UnderC", "C", kUtf8, kUtf8, {}},
    {"Utf8UnderPosix", "POSIX", kUtf8, kUtf8, {}},
    {"AsciiUnderC", "C", "[config]\r\ndir=/srv\r\n", "[config]\r\ndir=/srv\r\n", {}},
    // Else code page 936, read as GB18030.
    {"GbkUnderUtf8", "zh_CN.UTF-8", kGbk, kUtf8, {}},
    {"GbkUnderC", "C", kGbk, kUtf8, {}},
    {"Gb18030FourByteUnderUtf8", "C.UTF-8", "\x94\x39\xFC\x36", "\U0001F600", {}},
    {"InvalidEverywhere",
     "C.UTF-8",
     "a\xFF"
     "b",
     "a\uFFFDb",
     {{1, 1}}},
    {"LeadWithoutTrail", "C", "\x81 x\x81", "\uFFFD x\uFFFD", {{0, 0}, {5, 3}}},
    {"Empty", "C.UTF-8", "", "", {}},
};

INSTANTIATE_TEST_SUITE_P(Rules, SettingsEncoding, ::testing::ValuesIn(kDecodeCases),
                         table_rows::RowName());

// Texts as a user in code page 936 saves them, in the set (as Notepad's "ANSI"
// does) and in UTF-8 without a byte-order mark (as it saves a new file): the
// first group is valid UTF-8 by chance where marked, and is never taken for
// it; the second is never taken for code page 936 (its 报表 read so is
// 鎶ヨ〃). Under GBK on POSIX, under the ANSI code page 936 on Windows.
struct CodePage936Case {
  const char* name;
  std::string_view bytes;
  std::string_view utf8;
};

class CodePage936Texts : public ::testing::TestWithParam<CodePage936Case> {};

TEST_P(CodePage936Texts, ReadAsWritten) {
#ifndef _WIN32
  const LocaleScope locale("zh_CN.GBK", LC_CTYPE);
  if (!locale.ok()) GTEST_SKIP() << "locale zh_CN.GBK not generated";
#endif
  const text::DecodedText got = text::decodeSettingsFile(GetParam().bytes);
  EXPECT_EQ(got.utf8, GetParam().utf8);
  EXPECT_TRUE(got.undecodable.empty());
}

const CodePage936Case kCodePage936Cases[] = {
    // In code page 936; "valid" marks the bytes that are valid UTF-8 too.
    {"Pictures", "dirs=\xCD\xBC\xC6\xAC", "dirs=图片"},  // valid: ͼƬ
    {"SystemAndMode", "dirs = \xCF\xB5\xCD\xB3,\xC4\xA3\xCA\xBD", "dirs = 系统,模式"},     // valid
    {"Notice", "dirs=\xCD\xA8\xD6\xAA", "dirs=通知"},                                      // valid
    {"OneCharacterEach", "dirs=\xCE\xAA,\xCD\xBC,\xD6\xB5,\xC3\xBF", "dirs=为,图,值,每"},  // valid
    {"ReportsAndTemp", "dirs = \xB1\xA8\xB1\xED,temp", "dirs = 报表,temp"},
    {"BaseInAFolder", "dir=D:\\\xCA\xFD\xBE\xDD\\\xCD\xBC\xC6\xAC\\", "dir=D:\\数据\\图片\\"},
    {"WholeFileValidByChance",
     "[config]\r\ndir=E:\\\r\ndirs=\xCD\xBC\xC6\xAC,\xCF\xB5\xCD\xB3,\xC4\xA3\xCA\xBD,"
     "\xCD\xA8\xD6\xAA\r\n",
     "[config]\r\ndir=E:\\\r\ndirs=图片,系统,模式,通知\r\n"},  // valid
    {"WholeFile",
     "[config]\r\ndir=D:\\\xC8\xD5\xD6\xBE\\\r\ndirs=\xC3\xBF\xC8\xD5\xB1\xA8\xB1\xED,"
     "\xB1\xB8\xB7\xDD,\xC1\xD9\xCA\xB1\r\ndeltype=1\r\ndelday=7\r\ndeltime=02:00\r\n",
     "[config]\r\ndir=D:\\日志\\\r\ndirs=每日报表,备份,临时\r\ndeltype=1\r\ndelday=7\r\n"
     "deltime=02:00\r\n"},
    // In UTF-8.
    {"Utf8ReportsAndTemp", "dirs = 报表,temp", "dirs = 报表,temp"},
    {"Utf8Pictures", "dirs=图片,系统", "dirs=图片,系统"},
    {"Utf8WholeFile", "[config]\r\ndir=D:\\报表\\\r\ndirs=每日,临时\r\n",
     "[config]\r\ndir=D:\\报表\\\r\ndirs=每日,临时\r\n"},
    {"Utf8WithLatin", "dirs=Café 报表,张·三", "dirs=Café 报表,张·三"},
    {"Utf8OutsideTheBasicPlane", "dirs=\U0001F4C1", "dirs=\U0001F4C1"},
};

INSTANTIATE_TEST_SUITE_P(Texts, CodePage936Texts, ::testing::ValuesIn(kCodePage936Cases),
                         table_rows::RowName());

// Names from the settings reach the file system in the locale's encoding.
struct NativeCase {
  const char* name;
  const char* locale;
  std::string_view utf8;
  std::string_view native;
};

class NativePaths : public ::testing::TestWithParam<NativeCase> {};

TEST_P(NativePaths, AreInTheLocaleEncoding) {
  const NativeCase& c = GetParam();
#ifdef _WIN32
  // The back end converts UTF-8 to wide itself.
  EXPECT_EQ(text::toNativePath(c.utf8), c.utf8);
#else
  const LocaleScope locale(c.locale, LC_CTYPE);
  if (!locale.ok()) GTEST_SKIP() << "locale " << c.locale << " not generated";
  EXPECT_EQ(text::toNativePath(c.utf8), c.native);
#endif
}

const NativeCase kNativeCases[] = {
    {"Utf8IsIdentity", "zh_CN.UTF-8", "/srv/财务部/", "/srv/财务部/"},
    {"GbkLocale", "zh_CN.GBK", "/srv/财务部/", "/srv/\xB2\xC6\xCE\xF1\xB2\xBF/"},
    {"Big5Locale", "zh_TW", "/srv/財務部", "/srv/\xB0\x5D\xB0\xC8\xB3\xA1"},
    // What the set cannot spell keeps the spelling it was given in.
    {"NotInGbk", "zh_CN.GBK", "/srv/\U0001F600", "/srv/\U0001F600"},
    {"NonAsciiUnderC", "C", "/srv/财务部", "/srv/财务部"},
    {"AsciiUnderC", "C", "/srv/daily/05", "/srv/daily/05"},
};

INSTANTIATE_TEST_SUITE_P(Locales, NativePaths, ::testing::ValuesIn(kNativeCases),
                         table_rows::RowName());

}  // namespace
}  // namespace settings
