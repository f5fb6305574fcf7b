// The Win32 back end's own conversions: the settings file's code pages, the
// wide names, the system's messages, the regional settings and the clock.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/fs/whole_file.h"
#include "platform/text/text.h"
#include "platform/time/system_time.h"
#include "platform/win32/locale_win32.h"
#include "platform/win32/wide.h"
#include "tests/support/table_rows.h"

namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::Field;

auto at(std::size_t textOffset, std::size_t fileOffset) {
  return ::testing::AllOf(Field(&text::Undecodable::textOffset, textOffset),
                          Field(&text::Undecodable::fileOffset, fileOffset));
}

class CodePage936 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GetACP() != 936) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 936";
  }
};

TEST_F(CodePage936, DoubleByteCharactersAndAsciiDecode) {
  // 财务部 and the euro sign, which code page 936 holds in one byte (0x80).
  const text::DecodedText decoded = text::decodeSettingsFile("dirs=\xB2\xC6\xCE\xF1\xB2\xBF \x80");
  EXPECT_EQ(decoded.utf8, "dirs=财务部 €");
  EXPECT_TRUE(decoded.undecodable.empty());
}

struct BadBytesCase {
  const char* name;
  std::string bytes;
  std::string utf8;
  std::vector<std::pair<std::size_t, std::size_t>> undecodable;  // text, file offsets
};

using table_rows::operator<<;

class UndecodableBytes : public CodePage936, public ::testing::WithParamInterface<BadBytesCase> {};

TEST_P(UndecodableBytes, BecomeReplacementCharactersThatAreListed) {
  const BadBytesCase& c = GetParam();
  const text::DecodedText decoded = text::decodeSettingsFile(c.bytes);
  EXPECT_EQ(decoded.utf8, c.utf8);
  ASSERT_EQ(decoded.undecodable.size(), c.undecodable.size());
  for (std::size_t i = 0; i < c.undecodable.size(); ++i)
    EXPECT_THAT(decoded.undecodable[i], at(c.undecodable[i].first, c.undecodable[i].second))
        << "entry " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Files, UndecodableBytes,
    ::testing::Values(
        // A lead byte whose trail byte makes no character: the lead byte
        // alone is lost, the next byte starts afresh.
        BadBytesCase{"LeadByteBeforeBlank", "a=\x81 b", "a=\xEF\xBF\xBD b", {{2, 2}}},
        BadBytesCase{"LeadByteAtTheEnd", "a=\xB2", "a=\xEF\xBF\xBD", {{2, 2}}},
        BadBytesCase{"ByteNoCharacterStartsWith",
                     "\xFF"
                     "a\xB2\xC6",
                     "\xEF\xBF\xBD"
                     "a财",
                     {{0, 0}}},
        BadBytesCase{"Utf8AfterItsMark",
                     "\xEF\xBB\xBF"
                     "a\xFF"
                     "b\xE8\xB4\xA2",
                     "a\xEF\xBF\xBD"
                     "b财",
                     {{1, 4}}},
        BadBytesCase{"Utf16LittleEndian",
                     std::string("\xFF\xFE"
                                 "a\0\x22\x8D",
                                 6),
                     "a财",
                     {}},
        BadBytesCase{"Utf16BigEndian", std::string("\xFE\xFF\0a\x8D\x22", 6), "a财", {}},
        BadBytesCase{"Utf16LoneSurrogate",
                     std::string("\xFF\xFE\x00\xD8"
                                 "a\0",
                                 6),
                     "\xEF\xBF\xBD"
                     "a",
                     {{0, 2}}},
        BadBytesCase{"Utf16OddLastByte",
                     std::string("\xFF\xFE"
                                 "a\0b",
                                 5),
                     "a\xEF\xBF\xBD",
                     {{1, 4}}}),
    table_rows::RowName());

TEST(Win32Text, PathsAreUtf8AsTheyAre) {
  EXPECT_EQ(text::toNativePath("D:\\财务部\\a.exe."), "D:\\财务部\\a.exe.");
}

TEST(Win32Text, LowerCaseInTheUsersLocale) {
  EXPECT_EQ(text::toLowerLocale(".EXE"), ".exe");
  EXPECT_EQ(text::toLowerLocale("ÀÉ.DB"), "àé.db");
  EXPECT_EQ(text::toLowerLocale(".ＥＸＥ"), ".ｅｘｅ") << "full-width stays full-width";
}

// A name may hold a lone surrogate, which no UTF-8 can: it travels as WTF-8
// and comes back to the system unchanged.
TEST(Win32Text, WideNamesRoundTripExactly) {
  for (const std::wstring& name : {std::wstring(L"报告.doc"), std::wstring(L"a\xD83D\xDE00.txt"),
                                   std::wstring(L"lone\xD800.txt"), std::wstring(L"\xDC00")}) {
    const std::string utf8 = win32::narrow(name);
    EXPECT_EQ(win32::widen(utf8), name);
  }
  EXPECT_EQ(win32::narrow(L"a\xD83D\xDE00"), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(text::displayName(win32::narrow(L"lone\xD800")),
            "lone\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD")
      << "shown with replacement characters";
}

TEST(Win32Text, ExtendedPathsKeepTrailingDotsAndTakeNoLengthLimit) {
  EXPECT_EQ(win32::extendedPath("C:\\a\\b.exe."), L"\\\\?\\C:\\a\\b.exe.");
  EXPECT_EQ(win32::extendedPath("C:/a//b"), L"\\\\?\\C:\\a\\b");
  EXPECT_EQ(win32::extendedPath("C:\\a\\..\\b"), L"\\\\?\\C:\\b");
  EXPECT_EQ(win32::extendedPath("\\\\server\\share\\x"), L"\\\\?\\UNC\\server\\share\\x");
  EXPECT_EQ(win32::extendedPath("\\\\?\\C:\\x."), L"\\\\?\\C:\\x.");
  // The device namespace names the same drive; a relative path is resolved first.
  EXPECT_EQ(win32::extendedPath("\\\\.\\Z:\\x"), L"\\\\?\\Z:\\x");
  wchar_t current[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, current), 0u);
  EXPECT_EQ(win32::extendedPath("daily/05"),
            win32::extendedPath(win32::narrow(current) + "\\daily\\05"));
}

TEST(Win32Text, SystemMessagesAreInTheUsersLanguageWithoutTheLineBreak) {
  const std::string message = win32::systemMessage(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(message.empty());
  EXPECT_THAT(message, ::testing::Not(EndsWith("\n")));
  if (GetUserDefaultUILanguage() == 0x0804) {
    EXPECT_GE(static_cast<unsigned char>(message[0]), 0x80) << message << " is in Chinese";
  }
}

TEST(Win32Files, ExecutablePathNamesThisTest) {
  EXPECT_THAT(fsys::executablePath(), EndsWith("\\tavrin_platform_tests.exe"));
  // Read whole, or refused with why when larger than any settings file.
  const fsys::WholeFile exe = fsys::readWholeFile(fsys::executablePath());
  if (exe.state == fsys::WholeFile::State::Read)
    EXPECT_EQ(exe.bytes.substr(0, 2), "MZ");
  else
    EXPECT_EQ(exe.reason, "大于 16 MiB");
  EXPECT_EQ(fsys::readWholeFile(fsys::executablePath() + ".missing").state,
            fsys::WholeFile::State::Missing);
}

// --- regional settings ----------------------------------------------------------

TEST(Regions, UsersLocaleIsReadAfresh) {
  const FormatSettings fs = makeWin32LocaleSource()->read();
  EXPECT_FALSE(fs.shortDateFormat.empty());
  EXPECT_FALSE(fs.timeSeparator.empty());
  if (GetUserDefaultLCID() != 0x0804) GTEST_SKIP() << "the user's locale is not zh-CN";
  EXPECT_EQ(fs.shortDateFormat, "yyyy/m/d");
  EXPECT_EQ(fs.dateSeparator, "/");
  EXPECT_EQ(fs.timeAMString, "上午");
  EXPECT_EQ(fs.timePMString, "下午");
  EXPECT_EQ(fs.longMonthNames[0], "一月");
}

// --- clock ------------------------------------------------------------------------

// The local clock and the bias agree with the system's UTC time: a bias of the
// wrong sign or unit shows here.
TEST(Win32Clock, LocalTimeIsUtcShiftedByTheBiasInForceNow) {
  const auto clock = makeSystemClock();
  const auto bias = makeSystemUtcToLocal();
  FILETIME utc{};
  GetSystemTimeAsFileTime(&utc);
  const FileTime now = static_cast<FileTime>(
      (static_cast<std::uint64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime);
  const TDateTime expected = FileTimeToDateTime(now, bias->currentBiasSeconds());
  const TDateTime local = clock->Now();
  EXPECT_LT(std::abs(DateTimeToMilliseconds(local) - DateTimeToMilliseconds(expected)), 5'000);
  // China keeps no daylight time: eight hours east all year.
  const char* zone = std::getenv("TZ");
  if (zone != nullptr && std::string(zone) == "Asia/Shanghai") {
    EXPECT_EQ(bias->currentBiasSeconds(), 8 * 3600);
  }
}

// A clean asks both per file from each of its workers: from many threads at
// once each call still gives the time the system gives, between a reading of
// the local time just before it and one just after, and the bias in force.
// The two are checked one after the other: under Wine, GetTimeZoneInformation
// now and then answers a bias of 0 while another thread is in GetLocalTime
// (about one run in thirty of 160,000 calls each), which the bracketing
// would otherwise hammer.
TEST(Win32Clock, ManyThreadsAtOnceEachGetTheSystemsLocalTime) {
  const auto clock = makeSystemClock();
  const auto bias = makeSystemUtcToLocal();
  const std::int64_t expectedBias = bias->currentBiasSeconds();
  const auto localMs = [] {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return DateTimeToMilliseconds(EncodeDateTime(
        {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds}));
  };
  const auto onEightThreads = [](const auto& step) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&] {
        for (int i = 0; i < 20'000; ++i) step();
      });
    for (auto& t : threads) t.join();
  };
  std::atomic<int> outside{0};
  onEightThreads([&] {
    const std::int64_t before = localMs();
    const std::int64_t now = DateTimeToMilliseconds(clock->Now());
    const std::int64_t after = localMs();
    if (now < before || now > after) ++outside;
  });
  EXPECT_EQ(outside, 0);
  // As the workers ask: the time and the bias, from every thread.
  std::atomic<int> otherBias{0};
  onEightThreads([&] {
    (void)clock->Now();
    if (bias->currentBiasSeconds() != expectedBias) ++otherBias;
  });
  EXPECT_EQ(otherBias, 0);
}

}  // namespace
