// Tavrin.exe's command line end to end under Wine: the real executable
// started with its standard handles on pipes, beside a config.ini in the
// system's code page, on real trees (no links: deleting one under Wine
// deletes its target). Its output comes as bytes, as a scheduler's log file
// gets them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/stop_request_win32.h"
#include "tests/support/log_tags.h"
#include "tests/support/table_rows.h"
#include "tests/win32_driver/driver.h"

using namespace driver;

namespace {

struct Result {
  DWORD status = 0xFFFFFFFF;
  std::string out;  // bytes as written
  std::string err;
};

// Takes what the pipe holds now, without waiting for more.
void drain(HANDLE pipe, std::string& into) {
  DWORD available = 0;
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    std::string buffer(available, '\0');
    DWORD n = 0;
    if (!ReadFile(pipe, buffer.data(), available, &n, nullptr) || n == 0) return;
    into.append(buffer, 0, n);
  }
}

// Takes a little of what the pipe holds: a writer waiting on it stays held
// a while longer.
void readSome(HANDLE pipe, std::string& into) {
  DWORD available = 0;
  if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) return;
  char buffer[256];
  DWORD n = 0;
  if (ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &n, nullptr))
    into.append(buffer, n);
}

std::wstring quoted(const std::wstring& arg) {
  return L"\"" + arg + L"\"";
}

// Starts `exe` with the arguments and its output on pipes, and waits for it.
Result run(const std::wstring& exe, const std::vector<std::wstring>& args,
           const wchar_t* folder = nullptr) {
  SECURITY_ATTRIBUTES inherit{};
  inherit.nLength = sizeof inherit;
  inherit.bInheritHandle = TRUE;
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) ||
      !CreatePipe(&errRead, &errWrite, &inherit, 0))
    throw std::runtime_error("CreatePipe failed");
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  std::wstring commandLine = quoted(exe);
  for (const std::wstring& arg : args) commandLine += L" " + quoted(arg);
  PROCESS_INFORMATION process{};
  const bool started = startProcess(exe, commandLine, true, folder, startup, process);
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (!started) {
    CloseHandle(outRead);
    CloseHandle(errRead);
    throw std::runtime_error("cannot start Tavrin.exe");
  }
  // Read while it runs, until it has ended: not until the pipes close, as
  // under Wine a process it starts (the desktop's explorer.exe) inherits them
  // and may outlive it.
  Result result;
  const ULONGLONG end = GetTickCount64() + 60000;
  for (;;) {
    const DWORD wait = WaitForSingleObject(process.hProcess, 5);
    drain(outRead, result.out);
    drain(errRead, result.err);
    if (wait != WAIT_TIMEOUT) break;
    if (GetTickCount64() > end) {
      TerminateProcess(process.hProcess, 255);
      break;
    }
  }
  GetExitCodeProcess(process.hProcess, &result.status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(outRead);
  CloseHandle(errRead);
  return result;
}

// Bytes in a code page as text.
std::wstring decode(const std::string& bytes, UINT codePage) {
  if (bytes.empty()) return {};
  const int n =
      MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
  return text;
}

// The lines of the output, each ending in CR LF (a line that does not fails
// the test).
std::vector<std::wstring> linesOf(const std::string& bytes, UINT codePage = 936) {
  std::vector<std::wstring> lines;
  const std::wstring text = decode(bytes, codePage);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find(L"\r\n", start);
    EXPECT_NE(end, std::wstring::npos) << "a line without CR LF: " << utf8(text.substr(start));
    if (end == std::wstring::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::wstring pathOf(const std::wstring& line) {
  return line.substr(0, line.find(log_tags::kDateW));
}

// A folder with a copy of Tavrin.exe, its config.ini in code page 936 and a
// share below, as an administrator sets it up.
class TavrinExeCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::wstring name = wide(test->name());
    std::replace(name.begin(), name.end(), L'/', L'_');  // a parameterised test's name
    root_ = freshFolder(L"cli_" + name);
    share_ = root_ + L"\\共享 盘";
    exe_ = root_ + L"\\Tavrin.exe";
    ASSERT_TRUE(CopyFileW(builtTavrin().c_str(), exe_.c_str(), FALSE));
  }

  void config(const std::wstring& dirs, const std::wstring& delday = L"7",
              const std::wstring& deltype = L"1") const {
    writeFile(root_ + L"\\config.ini",
              ansi(L"[config]\r\ndir = " + share_ + L"\r\ndirs = " + dirs + L"\r\ndeltype = " +
                   deltype + L"\r\ndelday = " + delday + L"\r\ndeltime = 18:30\r\n"));
  }
  std::wstring file(const std::wstring& relative, double ageDays) const {
    const std::wstring path = share_ + L"\\" + relative;
    writeFile(path, "x", ageDays);
    return path;
  }
  Result tavrin(const std::vector<std::wstring>& args) const { return run(exe_, args); }

  std::wstring root_;
  std::wstring share_;
  std::wstring exe_;
};

// Standard error without the line that opens a run and the summary that ends
// it: what went wrong, if anything.
std::vector<std::wstring> problemsOf(const std::string& err) {
  std::vector<std::wstring> problems;
  for (const std::wstring& line : linesOf(err))
    if (line.rfind(L"清理开始：", 0) != 0 && line.rfind(L"演习开始：", 0) != 0 &&
        line.rfind(L"清理结束：", 0) != 0 && line.rfind(L"演习结束", 0) != 0)
      problems.push_back(line);
  return problems;
}

class RelativeBase : public TavrinExeCommandLine,
                     public ::testing::WithParamInterface<const wchar_t*> {};

// Started as the scheduler starts it, in the system folder: a relative base
// directory lies beside config.ini, and the summary names it.
TEST_P(RelativeBase, LiesBesideTheSettingsFile) {
  std::wstring dir = GetParam();
  if (dir.rfind(L"X:", 0) == 0) dir.replace(0, 2, root_.substr(0, 2));
  writeFile(root_ + L"\\config.ini",
            ansi(L"[config]\r\ndir = " + dir + L"\r\ndirs = 财务部\r\ndeltype = 1\r\n" +
                 L"delday = 7\r\n"));
  const std::wstring old = file(L"财务部\\旧账.xls", 30);
  wchar_t system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);

  const Result result = run(exe_, {L"--clean"}, system);

  EXPECT_EQ(result.status, 0u) << utf8(decode(result.err, 936));
  const std::vector<std::wstring> lines = linesOf(result.out);
  ASSERT_EQ(lines.size(), 1u) << utf8(decode(result.out, 936));
  EXPECT_EQ(pathOf(lines[0]), old);
  EXPECT_FALSE(exists(old));
  const std::vector<std::wstring> err = linesOf(result.err);
  ASSERT_FALSE(err.empty());
  EXPECT_NE(err.back().find(L"，基础目录 " + share_ + L"\\"), std::wstring::npos)
      << utf8(err.back());
}

INSTANTIATE_TEST_SUITE_P(Spellings, RelativeBase,
                         ::testing::Values(L"共享 盘", L".\\共享 盘", L"X:共享 盘"),
                         [](const auto& info) {
                           return std::string(info.index == 0   ? "Relative"
                                              : info.index == 1 ? "DotFirst"
                                                                : "DriveRelative");
                         });

TEST_F(TavrinExeCommandLine, DryRunFirstThenTheCleanDeletesExactlyThat) {
  config(L"财务部, 技术部, 空部");
  const std::vector<std::wstring> going{
      file(L"财务部\\2024\\旧账.xls", 30), file(L"财务部\\tool.EXE", 0),
      file(L"技术部\\build.log", 20), file(L"技术部\\深\\更深\\旧.txt", 9)};
  const std::vector<std::wstring> staying{
      file(L"财务部\\新账.xls", 1), file(L"技术部\\notes.md", 6), file(L"技术部\\留\\新.doc", 2)};
  makeFolder(share_ + L"\\技术部\\空");
  const std::wstring outside = root_ + L"\\外面.txt";
  writeFile(outside, "keep", 100);

  const Result dry = tavrin({L"--dry-run"});
  ASSERT_EQ(dry.status, 0u) << utf8(decode(dry.err, 936));
  EXPECT_TRUE(problemsOf(dry.err).empty()) << utf8(decode(dry.err, 936));
  std::set<std::wstring> dryFiles;
  std::set<std::wstring> dryFolders;
  std::set<std::wstring> dryMade;
  const std::wstring made = L"　不存在，将创建";
  for (const std::wstring& line : linesOf(dry.out)) {
    if (line.find(log_tags::kDateW) != std::wstring::npos) {
      dryFiles.insert(pathOf(line));
      const bool reason = line.find(L"]　修改日期，") != std::wstring::npos ||
                          line.find(L"]　扩展名 .EXE，总是删除") != std::wstring::npos;
      EXPECT_TRUE(reason) << utf8(line);
    } else if (line.size() > made.size() && line.substr(line.size() - made.size()) == made) {
      dryMade.insert(line.substr(0, line.size() - made.size()));
    } else {
      const std::wstring tag = L"　空文件夹，删除";
      ASSERT_GT(line.size(), tag.size()) << utf8(line);
      ASSERT_EQ(line.substr(line.size() - tag.size()), tag) << utf8(line);
      dryFolders.insert(line.substr(0, line.size() - tag.size()));
    }
  }
  EXPECT_EQ(dryFiles, std::set<std::wstring>(going.begin(), going.end()));
  const std::set<std::wstring> emptied{share_ + L"\\财务部\\2024", share_ + L"\\技术部\\空",
                                       share_ + L"\\技术部\\深\\更深", share_ + L"\\技术部\\深"};
  EXPECT_EQ(dryFolders, emptied);
  for (const std::wstring& path : going) EXPECT_TRUE(exists(path)) << utf8(path);
  EXPECT_EQ(dryMade, std::set<std::wstring>{share_ + L"\\空部"});
  EXPECT_FALSE(exists(share_ + L"\\空部")) << "the dry run made a folder";

  const Result clean = tavrin({L"--clean"});
  ASSERT_EQ(clean.status, 0u) << utf8(decode(clean.err, 936));
  EXPECT_TRUE(problemsOf(clean.err).empty()) << utf8(decode(clean.err, 936));
  std::set<std::wstring> cleaned;
  std::set<std::wstring> removed;
  const std::wstring removal = L"　空文件夹，已删除";
  for (const std::wstring& line : linesOf(clean.out)) {
    if (line.size() > removal.size() && line.substr(line.size() - removal.size()) == removal) {
      removed.insert(line.substr(0, line.size() - removal.size()));
      continue;
    }
    EXPECT_EQ(line.back(), L']') << utf8(line);
    cleaned.insert(pathOf(line));
  }
  EXPECT_EQ(cleaned, dryFiles);
  EXPECT_EQ(removed, dryFolders);
  for (const std::wstring& path : going) EXPECT_FALSE(exists(path)) << utf8(path);
  for (const std::wstring& path : emptied) EXPECT_FALSE(exists(path)) << utf8(path);
  for (const std::wstring& path : staying) EXPECT_TRUE(exists(path)) << utf8(path);
  EXPECT_TRUE(exists(share_ + L"\\空部")) << "the clean makes a missing folder";
  EXPECT_TRUE(exists(outside));
}

// The dry run's one line for an old file, as the system's code page has it.
class TavrinExeCodePage : public TavrinExeCommandLine {
 protected:
  std::string expectedLine() {
    config(L"财务部");
    const std::wstring old = file(L"财务部\\旧账.xls", 30);
    return ansi(old + log_tags::kDateW + wide(localDateDaysAgo(30)) +
                L"]　修改日期，30 天 > 保留 7 天\r\n");
  }
};

TEST_F(TavrinExeCodePage, WithoutAConsoleTheOutputIsInTheAnsiCodePage) {
  const std::string expected = expectedLine();
  ASSERT_EQ(GetACP(), 936u) << "scripts/test-windows runs Wine in code page 936";
  const bool hadConsole = GetConsoleWindow() != nullptr;
  FreeConsole();  // nothing for Tavrin.exe to attach to
  const Result result = tavrin({L"--dry-run"});
  if (hadConsole) AttachConsole(ATTACH_PARENT_PROCESS);
  EXPECT_EQ(result.status, 0u);
  EXPECT_EQ(result.out, expected);
}

// A console of the driver's own that Tavrin.exe attaches to. Wine makes a
// console with a screen only on a display: scripts/test-windows runs these
// with the window's scenarios.
class TavrinExeOnAConsole : public TavrinExeCodePage {
 protected:
  // A console of its own in the US code page (437), which has no Chinese.
  void SetUp() override {
    TavrinExeCodePage::SetUp();
    hadConsole_ = GetConsoleWindow() != nullptr;
    FreeConsole();
    if (!AllocConsole() || !SetConsoleOutputCP(437)) {
      const DWORD error = GetLastError();
      giveBackTheConsole();
      // Wine without a display gives a console without a screen, whose code
      // page cannot be set (error 6).
      GTEST_SKIP() << "no console whose code page can be set here (error " << error << ")";
    }
  }
  void TearDown() override {
    giveBackTheConsole();
    TavrinExeCodePage::TearDown();
  }

 private:
  void giveBackTheConsole() {
    if (!ownConsole_) return;
    ownConsole_ = false;
    FreeConsole();
    if (hadConsole_) AttachConsole(ATTACH_PARENT_PROCESS);
  }

  bool hadConsole_ = false;
  bool ownConsole_ = true;
};

TEST_F(TavrinExeOnAConsole, RedirectedTheOutputIsInTheConsolesCodePage) {
  const std::string expected = expectedLine();
  const Result result = tavrin({L"--dry-run"});
  EXPECT_EQ(result.status, 0u);
  // The US code page has no Chinese.
  const std::wstring text = decode(expected, 936);
  std::string us(text.size(), '?');
  std::transform(text.begin(), text.end(), us.begin(),
                 [](wchar_t c) { return c < 0x80 ? static_cast<char>(c) : '?'; });
  EXPECT_EQ(result.out, us);
}

// Started from a prompt without redirection, Tavrin.exe (a GUI program) has no
// standard handles: it writes to the console's screen in UTF-16, so Chinese
// shows also where the console's code page has none.
TEST_F(TavrinExeOnAConsole, OnItsScreenChineseShowsWhateverTheCodePage) {
  const std::string expected = expectedLine();
  HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // all three none
  std::wstring commandLine = L"\"" + exe_ + L"\" --dry-run";
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(startProcess(exe_, commandLine, false, nullptr, startup, process));
  WaitForSingleObject(process.hProcess, 60000);
  DWORD status = 0xFFFFFFFF;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(screen, &info);
  std::wstring shown;
  for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
    std::wstring cells(static_cast<std::size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, cells.data(), info.dwSize.X, {0, row}, &read);
    shown += cells.substr(0, read);
  }
  CloseHandle(screen);

  EXPECT_EQ(status, 0u);
  // Lines wrap at the screen's width: compare without the blanks.
  std::wstring line = decode(expected, 936);
  line.resize(line.size() - 2);  // CR LF
  const auto squeeze = [](std::wstring text) {
    text.erase(std::remove(text.begin(), text.end(), L' '), text.end());
    return text;
  };
  EXPECT_NE(squeeze(shown).find(squeeze(line)), std::wstring::npos) << utf8(shown);
}

TEST_F(TavrinExeCommandLine, FolderCleansThatConfiguredFolderOnly) {
  config(L"财务部, 技术部");
  const std::wstring finance = file(L"财务部\\旧账.xls", 30);
  const std::wstring tech = file(L"技术部\\旧.log", 30);

  const Result result = tavrin({L"--clean", L"--folder", L"技术部"});

  EXPECT_EQ(result.status, 0u) << utf8(decode(result.err, 936));
  const std::vector<std::wstring> lines = linesOf(result.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(pathOf(lines[0]), tech);
  EXPECT_TRUE(exists(finance));
  EXPECT_FALSE(exists(tech));
}

TEST_F(TavrinExeCommandLine, FilesThatCannotGoGoToStandardErrorWithStatusOne) {
  config(L"财务部, 无\\上级");
  const std::wstring held = file(L"财务部\\打开的.xls", 30);
  const std::wstring old = file(L"财务部\\旧账.xls", 30);
  // Open without FILE_SHARE_DELETE: the system refuses to delete it.
  const HANDLE open = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);

  const Result result = tavrin({L"--clean"});
  CloseHandle(open);

  EXPECT_EQ(result.status, 1u);
  const std::vector<std::wstring> out = linesOf(result.out);
  ASSERT_EQ(out.size(), 1u) << utf8(decode(result.out, 936));
  EXPECT_EQ(pathOf(out[0]), old);
  const std::vector<std::wstring> err = problemsOf(result.err);
  ASSERT_EQ(err.size(), 2u) << utf8(decode(result.err, 936));
  EXPECT_EQ(pathOf(err[0]), held);
  EXPECT_NE(err[0].find(L"]　删除失败："), std::wstring::npos) << utf8(err[0]);
  // The folder named is the one that could not be made.
  EXPECT_EQ(err[1], share_ + L"\\无\\上级　未能创建：上级文件夹不存在");
  EXPECT_TRUE(exists(held));
  EXPECT_FALSE(exists(old));
}

struct StatusCase {
  const char* name;
  std::vector<std::wstring> args;
  DWORD status;
  const wchar_t* out;  // a text the output holds ("" for none at all)
  const wchar_t* err;  // a text the error output holds ("" for none at all)
};

using table_rows::operator<<;

class TavrinExeStatus : public TavrinExeCommandLine,
                        public ::testing::WithParamInterface<StatusCase> {};

TEST_P(TavrinExeStatus, ExitStatusAndMessages) {
  const StatusCase& c = GetParam();
  config(L"财务部", L"abc");
  const std::wstring old = file(L"财务部\\旧账.xls", 30);

  const Result result = tavrin(c.args);

  EXPECT_EQ(result.status, c.status);
  const std::wstring out = decode(result.out, 936);
  const std::wstring err = decode(result.err, 936);
  if (*c.out == L'\0')
    EXPECT_EQ(out, L"");
  else
    EXPECT_NE(out.find(c.out), std::wstring::npos) << utf8(out);
  if (*c.err == L'\0')
    EXPECT_TRUE(problemsOf(result.err).empty()) << utf8(err);
  else
    EXPECT_NE(err.find(c.err), std::wstring::npos) << utf8(err);
  EXPECT_TRUE(exists(old));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, TavrinExeStatus,
    ::testing::Values(
        StatusCase{"Help", {L"--help"}, 0, L"--dry-run        不做任何改动", L""},
        StatusCase{"Version", {L"--version"}, 0, L"Tavrin " TAVRIN_VERSION L"\r\n", L""},
        StatusCase{"UnknownOption", {L"--dry-run", L"--清理"}, 2, L"", L"未知选项：--清理"},
        StatusCase{"UnconfiguredFolder",
                   {L"--clean", L"--folder", L"技术部"},
                   2,
                   L"",
                   L"\"技术部\" 不是 "},
        StatusCase{"MissingConfig",
                   {L"--clean", L"--config", L"C:\\没有\\config.ini"},
                   2,
                   L"",
                   L"找不到设置文件：C:\\没有\\config.ini"},
        StatusCase{"DaysToKeepNoInteger",
                   {L"--clean"},
                   2,
                   L"",
                   L"config.ini 中 \"delday\" 的值：'abc' is not a valid integer value."}),
    table_rows::RowName());

struct RefusedCase {
  const char* name;
  std::wstring dir;  // "%share%" stands for the share, "%long%" for it past the cut
  std::wstring dirs;
  std::vector<std::wstring> args;
  const wchar_t* err;
};

class TavrinExeRefuses : public TavrinExeCommandLine,
                         public ::testing::WithParamInterface<RefusedCase> {};

// Settings that would clean something else than what was written: nothing
// is touched, status 2, and standard error says why.
TEST_P(TavrinExeRefuses, SettingsThatNameAnotherFolder) {
  const RefusedCase& c = GetParam();
  std::wstring dir = c.dir;
  if (dir == L"%share%") dir = share_;
  if (dir == L"%long%") dir = root_ + std::wstring(2100, L'\\') + L"共享 盘";
  writeFile(root_ + L"\\config.ini", ansi(L"[config]\r\ndir = " + dir + L"\r\ndirs = " + c.dirs +
                                          L"\r\ndeltype = 1\r\ndelday = -1\r\n"));
  const std::wstring old = file(L"财务部\\旧账.xls", 30);

  const Result result = tavrin(c.args);

  EXPECT_EQ(result.status, 2u);
  EXPECT_EQ(result.out, "");
  const std::wstring err = decode(result.err, 936);
  EXPECT_NE(err.find(c.err), std::wstring::npos) << utf8(err);
  EXPECT_TRUE(exists(old));
  EXPECT_FALSE(exists(root_ + L"\\财务部")) << "made beside the share";
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, TavrinExeRefuses,
    ::testing::Values(RefusedCase{"OnlyTheBaseDirectory",
                                  L"%share%",
                                  L"., 财务部\\..\\",
                                  {L"--clean"},
                                  L"\"dirs\" 的文件夹都是基础目录"},
                      RefusedCase{"FolderThatIsTheBaseDirectory",
                                  L"%share%",
                                  L"财务部,",
                                  {L"--dry-run", L"--folder", L""},
                                  L"\"\" 是基础目录"},
                      // Cut at the reader's limit, the base would be the folder above the share.
                      RefusedCase{"DirPastTheReadersCut",
                                  L"%long%",
                                  L"财务部",
                                  {L"--clean"},
                                  L"\"dir\" 的值长于 2047 个字符，不能使用"}),
    table_rows::RowName());

struct EndOfSessionCase {
  const char* name;
  LPARAM how;  // WM_ENDSESSION's lParam
  const wchar_t* cause;
};

// Log-off and shutdown reach a windowed program as WM_QUERYENDSESSION and
// WM_ENDSESSION to its top-level windows, sent here as the system sends them,
// in the middle of a clean held by a pipe that is not read until then. The
// clean stops as on Ctrl+C, and WM_ENDSESSION is answered only once the
// summary is out: the system may end the process right after. Its hidden
// window needs a display under Wine, so these run with the window's
// scenarios.
class TavrinExeAtEndOfSession : public TavrinExeCommandLine,
                                public ::testing::WithParamInterface<EndOfSessionCase> {};

TEST_P(TavrinExeAtEndOfSession, StopsTheCleanAndAnswersOnceTheSummaryIsOut) {
  std::wstring dirs;
  std::set<std::wstring> files;
  for (int d = 0; d < 10; ++d) {
    const std::wstring dir = L"部" + std::to_wstring(d);
    dirs += (d > 0 ? L", " : L"") + dir;
    for (int i = 0; i < 300; ++i)
      files.insert(file(dir + L"\\旧" + std::to_wstring(i) + L".log", 30));
  }
  config(dirs);

  SECURITY_ATTRIBUTES inherit{};
  inherit.nLength = sizeof inherit;
  inherit.bInheritHandle = TRUE;
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  // Far fewer bytes than the clean's lines: it cannot end before it is read.
  ASSERT_TRUE(CreatePipe(&outRead, &outWrite, &inherit, 4096));
  ASSERT_TRUE(CreatePipe(&errRead, &errWrite, &inherit, 0));
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(startProcess(exe_, L"\"" + exe_ + L"\" --clean", true, nullptr, startup, process));
  CloseHandle(outWrite);
  CloseHandle(errWrite);

  HWND window = nullptr;
  const bool found = waitFor([&] {
    window = FindWindowW(proc::kEndSessionWindowClass, nullptr);
    DWORD pid = 0;
    if (window != nullptr) GetWindowThreadProcessId(window, &pid);
    return pid == process.dwProcessId;
  });
  DWORD available = 0;
  const bool underWay =
      found && waitFor([&] {
        return PeekNamedPipe(outRead, nullptr, 0, nullptr, &available, nullptr) && available > 0;
      });
  Result result;
  std::string errAtAnswer;
  bool answered = false;
  if (underWay) {
    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, GetParam().how), TRUE);
    std::atomic<bool> done = false;
    std::thread endSession([&] {
      SendMessageW(window, WM_ENDSESSION, TRUE, GetParam().how);
      done = true;
    });
    const ULONGLONG end = GetTickCount64() + 60000;
    for (;;) {
      // Standard output is read slowly until the answer: a clean with lines
      // still to write is held, so an answer before its summary shows.
      if (done && !answered) {
        drain(errRead, result.err);
        errAtAnswer = result.err;
        answered = true;
      }
      const DWORD wait = WaitForSingleObject(process.hProcess, 5);
      if (answered || wait != WAIT_TIMEOUT)
        drain(outRead, result.out);
      else
        readSome(outRead, result.out);
      drain(errRead, result.err);
      if ((wait != WAIT_TIMEOUT && answered) || GetTickCount64() > end) break;
    }
    endSession.join();
  }
  if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
    TerminateProcess(process.hProcess, 255);
  GetExitCodeProcess(process.hProcess, &result.status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(outRead);
  CloseHandle(errRead);
  ASSERT_TRUE(found) << "no window of the class " << utf8(proc::kEndSessionWindowClass);
  ASSERT_TRUE(underWay) << "the clean wrote nothing";

  EXPECT_EQ(result.status, 0xC000013Au) << utf8(decode(result.err, 936));
  std::set<std::wstring> deleted;
  for (const std::wstring& path : files)
    if (!exists(path)) deleted.insert(path);
  EXPECT_LT(deleted.size(), files.size()) << "the clean went on to the end";
  // Every file gone is named, on standard output or marked on standard error.
  std::multiset<std::wstring> named;
  for (const std::wstring& line : linesOf(result.out)) named.insert(pathOf(line));
  for (const std::wstring& line : linesOf(result.err))
    if (line.find(log_tags::kDateW) != std::wstring::npos) named.insert(pathOf(line));
  EXPECT_EQ(named, std::multiset<std::wstring>(deleted.begin(), deleted.end()));
  const std::wstring err = decode(errAtAnswer, 936);
  EXPECT_NE(err.find(std::wstring(L"收到 ") + GetParam().cause + L"，清理已停止\r\n"),
            std::wstring::npos)
      << utf8(err);
  EXPECT_NE(err.find(L"清理结束：删除文件 " + std::to_wstring(deleted.size()) + L" 个，"),
            std::wstring::npos)
      << "the summary before the answer: " << utf8(err);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, TavrinExeAtEndOfSession,
                         ::testing::Values(EndOfSessionCase{"LogOff", ENDSESSION_LOGOFF, L"注销"},
                                           EndOfSessionCase{"Shutdown", 0, L"关机"}),
                         table_rows::RowName());

}  // namespace
