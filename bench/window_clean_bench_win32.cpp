// Under Wine: the clean of a big tree in Tavrin.exe's window against the same
// clean without a window (Tavrin.exe --clean) and against a plain
// single-threaded FindFirstFileExW / DeleteFileW loop, in one run.
//
// Builds a tree of old files (--files N, 60,000 by default, in folders of
// 1,000 below six configured folders) three times. The window side starts
// Tavrin.exe on it, presses "删除全部" and sends the window WM_NULL every
// 100 ms until the log holds every line: it prints the worst answer and the
// time from the click to the last line in the log (as lines per second into
// the memo). Then the headless clean and the plain loop on their copies, and
// the ratios of the wall times. The window's slowest resize is measured with
// the log empty and again with every line in it. --window-only leaves out the
// other two sides; --make-tree DIR and --plain-loop DIR do one part alone,
// for a relay trace of the system calls.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/win32_driver/driver.h"

using namespace driver;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr int kFolders = 6;
const wchar_t* const kNames[kFolders] = {L"财务部", L"技术部", L"市场部",
                                         L"人事部", L"行政部", L"temp"};

std::wstring fileName(int i) {
  return L"文件" + std::to_wstring(i) + L".txt";
}

std::wstring filePath(const std::wstring& base, int i, int perFolder) {
  const int sub = i / perFolder;
  return base + L"\\" + kNames[sub % kFolders] + L"\\" + std::to_wstring(sub / kFolders) + L"\\" +
         fileName(i);
}

// Old files, `perFolder` to a subfolder.
void makeTree(const std::wstring& base, int files, int perFolder) {
  makeFolder(base + L"\\" + twoDigitDay());
  for (int i = 0; i < files; ++i) {
    const std::wstring path = filePath(base, i, perFolder);
    if (i % perFolder == 0) makeFolder(path.substr(0, path.find_last_of(L'\\')));
    writeFile(path, "x", 30);
  }
}

std::string config(const std::wstring& base) {
  return ansi(L"[config]\r\ndir = " + base +
              L"\r\ndirs = 财务部,技术部,市场部,人事部,行政部,temp\r\ndeltype = 1\r\n"
              L"delday = 7\r\ndeltime = 3:00\r\n");
}

int memoLines(HWND memo) {
  DWORD_PTR lines = 0;
  SendMessageTimeoutW(memo, EM_GETLINECOUNT, 0, 0, SMTO_BLOCK, 60000, &lines);
  return static_cast<int>(lines) - 1;  // the last line break leaves an empty line
}

// Resizes the window a few times, wider and narrower by turns, each until
// it answers again: the slowest, in milliseconds.
double slowestResizeMs(HWND form) {
  RECT outer{};
  GetWindowRect(form, &outer);
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  double slowest = 0;
  for (int i = 0; i < 6; ++i) {
    const auto start = Clock::now();
    SetWindowPos(form, nullptr, 0, 0, width + (i % 2 == 0 ? 40 : 0), height + 10 * (i % 3),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result);
    slowest =
        std::max(slowest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return slowest;
}

struct WindowSide {
  double passSeconds = 0;    // from the click until every line is in the log
  double worstAnswerMs = 0;  // WM_NULL, sent every 100 ms
  int answers = 0;
  int unanswered = 0;
  // From a probe file's deletion (seen gone) to its line in the log, over
  // every hundredth file: the worst and the median, in seconds.
  double worstLineLag = 0;
  double medianLineLag = 0;
  // The slowest resize with the log empty, and with every line in it.
  double resizeEmptyMs = 0;
  double resizeFullMs = 0;
  // Once a key was typed into the full log (its lines are measured again).
  double resizeTypedMs = 0;
};

WindowSide runWindow(const std::wstring& root, int files, int perFolder) {
  WindowSide side;
  const App app(root);
  HWND form = app.form();
  if (form == nullptr) throw std::runtime_error("no window");
  HWND groupBox2 = find(form, L"Button", L"GroupBox2");
  HWND memo = find(groupBox2, L"Edit");
  HWND button2 = find(form, L"Button", L"删除全部");
  struct Probe {
    std::wstring path;
    double gone = -1;  // seconds after the click
  };
  std::vector<Probe> probes;
  for (int i = 0; i < files; i += 100)
    probes.push_back({filePath(root + L"\\share", i, perFolder)});
  // The line count after each sample, to find when a line came.
  std::vector<std::pair<double, int>> counts;
  side.resizeEmptyMs = slowestResizeMs(form);
  const auto start = Clock::now();
  PostMessageW(button2, BM_CLICK, 0, 0);
  for (;;) {
    const auto sent = Clock::now();
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result) != 0) {
      ++side.answers;
      side.worstAnswerMs =
          std::max(side.worstAnswerMs,
                   std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    } else {
      ++side.unanswered;
    }
    const double now = secondsSince(start);
    for (Probe& probe : probes)
      if (probe.gone < 0 && !exists(probe.path)) probe.gone = now;
    const int lines = memoLines(memo);
    counts.emplace_back(secondsSince(start), lines);
    if (lines >= files) break;
    if (now > 600) throw std::runtime_error("the log never got every line");
    std::this_thread::sleep_until(sent + std::chrono::milliseconds(100));
  }
  side.passSeconds = secondsSince(start);
  side.resizeFullMs = slowestResizeMs(form);
  PostMessageW(memo, WM_CHAR, L'x', 1);
  side.resizeTypedMs = slowestResizeMs(form);
  // Where each probe's line stands in the log (lines keep the walk's order).
  const std::wstring log = text(memo);
  std::vector<double> lags;
  for (const Probe& probe : probes) {
    const std::size_t at = log.find(probe.path + L"　");
    if (at == std::wstring::npos || probe.gone < 0) continue;
    const int index = static_cast<int>(
        std::count(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(at), L'\n'));
    const auto shown = std::find_if(counts.begin(), counts.end(),
                                    [&](const auto& sample) { return sample.second > index; });
    if (shown != counts.end()) lags.push_back(std::max(0.0, shown->first - probe.gone));
  }
  if (!lags.empty()) {
    std::sort(lags.begin(), lags.end());
    side.worstLineLag = lags.back();
    side.medianLineLag = lags[lags.size() / 2];
  }
  return side;
}

double runHeadless(const std::wstring& root) {
  const std::wstring exe = root + L"\\Tavrin.exe";
  CopyFileW(builtTavrin().c_str(), exe.c_str(), FALSE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul =
      CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  startup.hStdOutput = nul;
  startup.hStdError = nul;
  PROCESS_INFORMATION process{};
  const auto start = Clock::now();
  if (!startProcess(exe, L"\"" + exe + L"\" --clean", true, root.c_str(), startup, process))
    throw std::runtime_error("cannot start Tavrin.exe --clean");
  WaitForSingleObject(process.hProcess, INFINITE);
  const double seconds = secondsSince(start);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(nul);
  return seconds;
}

// The peer: one thread, the listing and one deletion per file, folders
// removed on the way out; no age check, no handle per folder.
int plainLoop(const std::wstring& folder) {
  int deleted = 0;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      deleted += plainLoop(path);
      RemoveDirectoryW(path.c_str());
    } else if (DeleteFileW(path.c_str())) {
      ++deleted;
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return deleted;
}

}  // namespace

int main(int argc, char** argv) {
  int files = 60000;
  std::wstring makeOnly, plainOnly;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--files") files = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--make-tree") makeOnly = wide(argv[i + 1]);
    if (option == "--plain-loop") plainOnly = wide(argv[i + 1]);
  }
  bool windowOnly = false;
  for (int i = 1; i < argc; ++i) windowOnly = windowOnly || std::string(argv[i]) == "--window-only";
  // For traces, which should see one side alone: a tree with its
  // config.ini beside it (for Tavrin.exe --clean), or the plain loop on one.
  if (argc == 2 && std::string(argv[1]) == "--cores") {
    std::printf("%u\n", std::thread::hardware_concurrency());
    return 0;
  }
  if (!makeOnly.empty()) {
    makeTree(makeOnly + L"\\share", files, 1000);
    writeFile(makeOnly + L"\\config.ini", config(makeOnly + L"\\share"));
    return 0;
  }
  if (!plainOnly.empty()) {
    int deleted = 0;
    for (const wchar_t* name : kNames) deleted += plainLoop(plainOnly + L"\\share\\" + name);
    std::printf("%d deleted\n", deleted);
    return 0;
  }

  const std::wstring windowRoot = freshFolder(L"bench_window");
  const std::wstring headlessRoot = freshFolder(L"bench_headless");
  const std::wstring plainRoot = freshFolder(L"bench_plain");
  auto made = Clock::now();
  std::vector<std::wstring> roots{windowRoot};
  if (!windowOnly) roots.insert(roots.end(), {headlessRoot, plainRoot});
  for (const std::wstring& root : roots) {
    makeTree(root + L"\\share", files, 1000);
    writeFile(root + L"\\config.ini", config(root + L"\\share"));
  }
  std::printf("tree: %d old files in folders of 1000, made %zu times in %.1f s\n", files,
              roots.size(), secondsSince(made));

  const WindowSide window = runWindow(windowRoot, files, 1000);
  double headless = 0, plain = 0;
  int plainDeleted = 0;
  if (!windowOnly) {
    headless = runHeadless(headlessRoot);
    const auto plainStart = Clock::now();
    for (const wchar_t* name : kNames) plainDeleted += plainLoop(plainRoot + L"\\share\\" + name);
    plain = secondsSince(plainStart);
  }

  std::printf("window:   %.2f s to the last line, %.0f lines/s into the memo\n", window.passSeconds,
              files / window.passSeconds);
  std::printf("          WM_NULL every 100 ms: %d answered, %d not within 10 s, worst %.0f ms\n",
              window.answers, window.unanswered, window.worstAnswerMs);
  std::printf("          a line after its file's deletion: median %.2f s, worst %.2f s\n",
              window.medianLineLag, window.worstLineLag);
  std::printf(
      "          slowest resize: %.0f ms with the log empty, %.0f ms with %d lines (%.1fx)\n",
      window.resizeEmptyMs, window.resizeFullMs, files,
      window.resizeFullMs / std::max(window.resizeEmptyMs, 1.0));
  std::printf("          slowest resize after a key typed into the full log: %.0f ms\n",
              window.resizeTypedMs);
  if (windowOnly) return 0;
  std::printf("headless: %.2f s (Tavrin.exe --clean)\n", headless);
  std::printf("plain:    %.2f s (FindFirstFileExW / DeleteFileW, one thread, %d deleted)\n", plain,
              plainDeleted);
  std::printf("ratios:   window/headless %.2f, headless/plain %.2f\n",
              window.passSeconds / headless, headless / plain);
  return 0;
}
