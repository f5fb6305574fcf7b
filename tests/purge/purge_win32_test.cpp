// What the wide, handle-relative calls mend on Windows, on real temporary
// trees: names outside code page 936, long paths, names ending in a dot or a
// blank, a file held open without delete sharing, read-only files and folders,
// reparse points (where the system lets a test make one), and the folders a
// clean passes over.
#include <windows.h>
// These need windows.h first.
#include <sddl.h>
#include <winioctl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "platform/fs/path.h"
#include "platform/win32/wide.h"
#include "tests/purge/purge_fixture.h"
#include "tests/support/table_rows.h"

namespace purge::testing {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::UnorderedElementsAre;

DWORD attributesOf(const stdfs::path& path) {
  return GetFileAttributesW(path.wstring().c_str());
}

void setAttributes(const stdfs::path& path, DWORD attributes) {
  ASSERT_TRUE(SetFileAttributesW(path.wstring().c_str(), attributes)) << GetLastError();
}

constexpr DWORD kReadOnlyHiddenSystem =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// A narrow call would see "?" for each of these and fail to delete them.
TEST_F(PurgeTest, NamesOutsideCodePage936AreListedAndDeleted) {
  controls.daysText = "7";
  const std::vector<std::string> names = {"Ελληνικά.txt", "한국어.doc", "emoji\xF0\x9F\x98\x80.txt",
                                          "ñandú.txt"};
  for (const std::string& name : names) old("05/" + name);
  old("05/café/ünïcödé.txt");
  young("05/keep-ß.EXE");  // always purged, whatever its age
  configure({"05"});

  purger.CleanAllFolders();

  EXPECT_THAT(left("05"), IsEmpty());
  ASSERT_THAT(controls.memo, SizeIs(names.size() + 2));
  for (const std::string& name : names)
    EXPECT_THAT(controls.memo, Contains(HasSubstr(pathOf("05/") + name + log_tags::kDate)));
  EXPECT_THAT(controls.memo, Contains(HasSubstr(pathOf("05/café/ünïcödé.txt") + log_tags::kDate)));
}

// No UTF-8 can hold a lone surrogate, which a Windows name may: the name
// travels as WTF-8 and reaches the system unchanged.
TEST_F(PurgeTest, NameWithALoneSurrogateIsDeleted) {
  tree.folder("base/05");
  const std::wstring path = (tree / "base/05").wstring() + L"\\lone\xD800.txt";
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    GTEST_SKIP() << "this file system takes no lone surrogate in a name (Wine stores names in "
                    "UTF-8)";
  CloseHandle(file);
  controls.daysText = "-1";
  configure({"05"});

  purger.CleanAllFolders();

  EXPECT_THAT(left("05"), IsEmpty());
  ASSERT_THAT(controls.memo, SizeIs(1));
  EXPECT_THAT(controls.memo[0], HasSubstr("lone\xEF\xBF\xBD"));
}

TEST_F(PurgeTest, PathsLongerThan260CharactersAreWalked) {
  controls.daysText = "7";
  std::string deep = "05";
  for (int i = 0; i < 12; ++i) deep += "/folder-with-a-long-name-" + std::to_string(i);
  old(deep + "/old.txt");
  young("05/folder-with-a-long-name-0/keep.txt");
  configure({"05"});
  ASSERT_GT(base().size() + deep.size(), 260u);

  purger.CleanAllFolders();

  EXPECT_THAT(left("05"),
              ElementsAre("folder-with-a-long-name-0/", "folder-with-a-long-name-0/keep.txt"));
  ASSERT_THAT(controls.memo, SizeIs(1));
  EXPECT_THAT(controls.memo[0], HasSubstr(pathOf(deep + "/old.txt") + log_tags::kDate));
}

// A path-based call strips a final dot or blank and so reaches another file:
// here the young one beside the old.
TEST_F(PurgeTest, NamesEndingInADotOrABlankAreTheFilesDeleted) {
  controls.daysText = "7";
  old("05/report.");
  young("05/report");
  old("05/memo ");
  young("05/memo");
  old("05/a.exe.");  // its extension is "."
  configure({"05"});

  purger.CleanAllFolders();

  EXPECT_THAT(left("05"), ElementsAre("memo", "report"));
  EXPECT_THAT(controls.memo, SizeIs(3));
  EXPECT_THAT(controls.memo, Contains(HasSubstr(pathOf("05/report.") + log_tags::kDate)));
  EXPECT_THAT(controls.memo, Contains(HasSubstr(pathOf("05/memo ") + log_tags::kDate)));
}

// "05:x" would name a stream of the folder 05: no name takes a colon. Such a
// name can be no folder, and its line says so in the system's words.
TEST_F(PurgeTest, FolderNameWithAColonReachesNoStreamAndSaysWhy) {
  controls.daysText = "-1";
  old("05/a.txt");
  configure({"05:x", "05::$INDEX_ALLOCATION"});

  purger.CleanAllFolders();

  EXPECT_THAT(left(), ElementsAre("05/", "05/a.txt"));
  const std::string why = log_tags::kSkipped + win32::systemMessage(ERROR_INVALID_NAME);
  EXPECT_THAT(controls.memo,
              ElementsAre(base() + "05:x" + why, base() + "05::$INDEX_ALLOCATION" + why));
}

TEST_F(PurgeTest, FileHeldOpenWithoutDeleteSharingStaysAndItsLineSaysWhy) {
  controls.daysText = "7";
  const auto held = old("05/held.txt");
  setAttributes(held, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  old("05/other.txt");
  configure({"05"});
  // Another program's handle: reading and writing shared, deletion not.
  const HANDLE handle =
      CreateFileW(held.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);

  purger.CleanAllFolders();
  const DWORD attributes = attributesOf(held);
  CloseHandle(handle);

  EXPECT_THAT(left("05"), ElementsAre("held.txt"));
  ASSERT_THAT(controls.memo, SizeIs(2));
  EXPECT_THAT(
      controls.memo,
      Contains(AllOf(HasSubstr(pathOf("05/held.txt") + log_tags::kDate),
                     EndsWith("\xE5\x88\xA0\xE9\x99\xA4\xE5\xA4\xB1\xE8\xB4\xA5\xEF\xBC\x9A" +
                              win32::systemMessage(ERROR_SHARING_VIOLATION)))))
      << "删除失败： and the system's reason";
  EXPECT_EQ(attributes & kReadOnlyHiddenSystem, 0u)
      << "its attributes are reset all the same, as the deletion comes after";
}

// The same handle seen beforehand: the dry run foretells the clean's
// failure in the conditional, promises no deletion of it, and so no removal
// of its folder; its other lines are the clean's.
TEST_F(PurgeTest, DryRunForetellsTheDeletionAHeldFileRefuses) {
  controls.daysText = "7";
  const auto held = old("05/sub/held.txt");
  setAttributes(held, FILE_ATTRIBUTE_READONLY);
  old("05/other.txt");
  configure({"05"});
  const HANDLE handle =
      CreateFileW(held.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  struct Recorder : LineSink {
    void line(LineKind kind, std::string_view line) override {
      lines.emplace_back(kind, log_tags::asTheClean(std::string(line)));
    }
    std::vector<std::pair<LineKind, std::string>> lines;
  } dry, clean;
  purger.setWorkers(1);

  log.also = &dry;
  purger.setDryRun(true);
  purger.CleanAllFolders();
  const std::vector<std::string> dryMemo = controls.memo;
  controls.memo.clear();
  log.also = &clean;
  purger.setDryRun(false);
  purger.CleanAllFolders();
  CloseHandle(handle);

  EXPECT_EQ(dry.lines, clean.lines);
  EXPECT_THAT(dryMemo, Contains(AllOf(HasSubstr(pathOf("05/sub/held.txt") + log_tags::kDate),
                                      HasSubstr(log_tags::kForetoldFailed +
                                                win32::systemMessage(ERROR_SHARING_VIOLATION)))));
  EXPECT_THAT(clean.lines,
              Contains(::testing::Pair(LineKind::Failed,
                                       EndsWith(win32::systemMessage(ERROR_SHARING_VIOLATION)))));
  EXPECT_THAT(left("05"), ElementsAre("sub/", "sub/held.txt"));
}

TEST_F(PurgeTest, ReadOnlyHiddenAndSystemFilesAndFoldersAreReset) {
  controls.daysText = "7";
  setAttributes(old("05/rhs.txt"), kReadOnlyHiddenSystem);
  setAttributes(old("05/ro.txt"), FILE_ATTRIBUTE_READONLY);
  young("05/kept/young.txt");
  setAttributes(tree / "base/05/kept", kReadOnlyHiddenSystem);
  old("05/emptied/old.txt");
  setAttributes(tree / "base/05/emptied", FILE_ATTRIBUTE_READONLY);
  configure({"05"});

  purger.CleanAllFolders();

  EXPECT_THAT(left("05"), ElementsAre("kept/", "kept/young.txt"));
  EXPECT_THAT(controls.memo, SizeIs(3));
  // Set to archive alone; Wine keeps no archive bit on a folder.
  EXPECT_EQ(attributesOf(tree / "base/05/kept") & ~FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_DIRECTORY)
      << "a folder walked loses read-only, hidden and system, also when it stays";
}

// --- reparse points --------------------------------------------------------------

// The reparse data of a junction (the layout of REPARSE_DATA_BUFFER's mount
// point form, which the user-mode headers leave out).
struct JunctionData {
  DWORD tag;
  WORD dataLength;
  WORD reserved;
  WORD substituteOffset, substituteLength, printOffset, printLength;
  wchar_t paths[1024];
};

// Makes an empty folder at link into a junction to target; false where the
// file system refuses.
bool makeJunction(const stdfs::path& link, const stdfs::path& target) {
  std::wstring substitute = target.wstring();
  if (substitute.rfind(L"\\\\?\\", 0) == 0) substitute = substitute.substr(4);
  substitute = L"\\??\\" + substitute;
  JunctionData data{};
  data.tag = IO_REPARSE_TAG_MOUNT_POINT;
  const auto bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  data.substituteOffset = 0;
  data.substituteLength = bytes;
  data.printOffset = static_cast<WORD>(bytes + sizeof(wchar_t));
  data.printLength = 0;
  std::copy(substitute.begin(), substitute.end(), data.paths);
  data.dataLength = static_cast<WORD>(4 * sizeof(WORD) + bytes + 2 * sizeof(wchar_t));
  const HANDLE h = CreateFileW(link.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &data, 8 + data.dataLength, nullptr,
                                  0, &returned, nullptr);
  CloseHandle(h);
  return ok != FALSE;
}

// A junction is never walked: it is judged by its own date and deleted as
// itself, which leaves its target alone.
TEST_F(PurgeTest, JunctionIsDeletedAsALinkAndItsTargetStays) {
  if (runningUnderWine())
    GTEST_SKIP() << "Wine makes no reparse point (FSCTL_SET_REPARSE_POINT fails) and deletes a "
                    "Linux link's target; the rules for links are shown on a fake file system";
  controls.daysText = "-1";
  tree.file("outside/target/old.txt", hoursBefore(testNow(), 100 * 24));
  tree.folder("base/05/link");
  if (!makeJunction(tree / "base/05/link", tree / "outside/target"))
    GTEST_SKIP() << "this file system makes no junction (error " << GetLastError() << ")";
  configure({"05"});

  purger.CleanAllFolders();

  EXPECT_THAT(left("05"), IsEmpty());
  ASSERT_THAT(controls.memo, SizeIs(1));
  EXPECT_THAT(controls.memo[0], HasSubstr(pathOf("05/link") + log_tags::kDate));
  EXPECT_TRUE(tree.exists("outside/target/old.txt"));
}

// --- folders that are not cleaned --------------------------------------------------------------

// Another program's handle on a folder that shares nothing: no one else may
// list it meanwhile.
class HeldFolder {
 public:
  explicit HeldFolder(const stdfs::path& folder)
      : h_(CreateFileW(folder.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  ~HeldFolder() {
    if (held()) CloseHandle(h_);
  }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  bool held() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

struct SkippedCase {
  const char* name;
  const char* folder;  // configured
  void (*make)(const TempTree& tree);
  const char* held;    // a folder below the base held without sharing, or null
  const char* path;    // of its line, below the base directory
  const char* reason;  // null: no line; "" the system's text for a sharing violation
};

using table_rows::operator<<;

class Skipped : public PurgeTest, public ::testing::WithParamInterface<SkippedCase> {};

// With one worker and with several: the line comes where the walk meets the
// folder, and the rest is cleaned as usual.
TEST_P(Skipped, GetsOneLineWithItsReasonInWalkOrder) {
  const SkippedCase& c = GetParam();
  for (const unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    stdfs::remove_all(tree / "base");
    tree.folder("base");
    controls.memo.clear();
    controls.daysText = "-1";
    c.make(tree);
    old("07/old.txt");
    configure({pathOf(c.folder), "07"});
    std::optional<HeldFolder> held;
    if (c.held != nullptr) {
      held.emplace(tree / "base" / pathOf(c.held));
      ASSERT_TRUE(held->held()) << GetLastError();
    }
    purger.setWorkers(workers);

    purger.CleanAllFolders();
    held.reset();

    std::vector<std::string> expected;
    if (c.reason != nullptr)
      expected.push_back(base() + pathOf(c.path) + log_tags::kSkipped +
                         (*c.reason == '\0' ? win32::systemMessage(ERROR_SHARING_VIOLATION)
                                            : std::string(c.reason)));
    expected.push_back(base() + pathOf("07/old.txt") + log_tags::kDate + "2024-02-09]");
    EXPECT_EQ(controls.memo, expected) << "in configured order, the next folder cleaned as usual";
    EXPECT_TRUE(canaryIntact());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Skipped,
    ::testing::Values(SkippedCase{"File", "05",
                                  [](const TempTree& t) { t.file("base/05", SysTime{}); }, nullptr,
                                  "05", "不是文件夹"},
                      SkippedCase{"BelowAFile", "f/05",
                                  [](const TempTree& t) { t.file("base/f", SysTime{}); }, nullptr,
                                  "f/05", "不是文件夹"},
                      SkippedCase{"TopHeldWithoutSharing", "05",
                                  [](const TempTree& t) { t.file("base/05/old.txt", SysTime{}); },
                                  "05", "05", ""},
                      SkippedCase{"SubfolderHeldWithoutSharing", "05",
                                  [](const TempTree& t) {
                                    t.folder("base/05/locked");
                                    t.file("base/05/locked/old.txt", SysTime{});
                                  },
                                  "05/locked", "05/locked", ""},
                      SkippedCase{"MissingIsCreatedInSilence", "05", [](const TempTree&) {},
                                  nullptr, "05", nullptr}),
    table_rows::RowName());

// An access list on the folder, in the system's text form.
bool setAccessList(const stdfs::path& folder, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr))
    return false;
  const BOOL ok = SetFileSecurityW(folder.wstring().c_str(), DACL_SECURITY_INFORMATION, descriptor);
  LocalFree(descriptor);
  return ok != FALSE;
}

// Everyone may do everything but list it (its own entries stay deletable).
constexpr wchar_t kDenyListing[] = L"D:P(D;;0x1;;;WD)(A;OICI;FA;;;WD)";
constexpr wchar_t kAllowAll[] = L"D:P(A;OICI;FA;;;WD)";

TEST_F(PurgeTest, SubfolderWhoseAccessListDeniesListingIsPassedOverWithTheSystemsReason) {
  controls.daysText = "-1";
  old("05/locked/old.txt");
  old("05/other.txt");
  const stdfs::path locked = tree / "base" / "05" / "locked";
  ASSERT_TRUE(setAccessList(locked, kDenyListing)) << GetLastError();
  const HANDLE probe = CreateFileW(locked.wstring().c_str(), FILE_LIST_DIRECTORY,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    setAccessList(locked, kAllowAll);
    GTEST_SKIP() << "this system keeps the access list but lets the folder be listed (Wine)";
  }
  configure({"05"});

  purger.CleanAllFolders();
  setAccessList(locked, kAllowAll);

  EXPECT_TRUE(exists("05/locked/old.txt"));
  EXPECT_FALSE(exists("05/other.txt"));
  EXPECT_THAT(controls.memo,
              UnorderedElementsAre(base() + pathOf("05/locked") + log_tags::kSkipped +
                                       win32::systemMessage(ERROR_ACCESS_DENIED),
                                   HasSubstr(pathOf("05/other.txt") + log_tags::kDate)));
}

}  // namespace
}  // namespace purge::testing
