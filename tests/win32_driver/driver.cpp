#include "tests/win32_driver/driver.h"

#include <commctrl.h>

#include <cstring>
#include <iterator>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace driver {

// The first call, without a buffer, returns the length needed and the second fills it. The byte
// count is passed, so no terminating null is counted. Empty text returns early because the
// conversion call fails on a length of zero.
std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// The result depends on the system's code page: a character it lacks comes out as a substitute, so
// the text does not survive a round trip everywhere.
std::string ansi(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

namespace {

// Taken from the running executable, so the paths built on it do not depend on the current
// directory.
std::wstring driverFolder() {
  wchar_t path[MAX_PATH * 4] = L"";
  GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring folder = path;
  return folder.substr(0, folder.find_last_of(L'\\'));
}

FILETIME nowMinusDays(double days) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t;
  t.LowPart = now.dwLowDateTime;
  t.HighPart = now.dwHighDateTime;
  // A FILETIME counts units of 100 nanoseconds, 1e7 to the second: one day is 864,000,000,000
  // units, and fractions of a day work too.
  t.QuadPart -= static_cast<ULONGLONG>(days * 86400.0 * 1e7);
  return {t.LowPart, t.HighPart};
}

std::wstring className(HWND hwnd) {
  wchar_t name[128] = L"";
  GetClassNameW(hwnd, name, 128);
  return name;
}

// Memory in the other process, for the controls whose messages carry
// pointers.
class Remote {
 public:
  // A pointer into the driver's memory means nothing to the program, so the block is allocated
  // over there, with the rights to read and write it from here.
  Remote(DWORD pid, std::size_t size)
      : process_(
            OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid)),
        size_(size) {
    if (process_ == nullptr) throw std::runtime_error("OpenProcess failed");
    memory_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (memory_ == nullptr) throw std::runtime_error("VirtualAllocEx failed");
  }
  // Messages that use the block must have been answered by now, so a Remote has to outlive each
  // send that passes its address. MEM_RELEASE requires a size of 0.
  ~Remote() {
    VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
    CloseHandle(process_);
  }
  // A copy would free the same block and close the same handle twice.
  Remote(const Remote&) = delete;
  Remote& operator=(const Remote&) = delete;

  // The address is valid in the other process: it may go into a message or a structure, but must
  // not be dereferenced here.
  char* at(std::size_t offset) const { return static_cast<char*>(memory_) + offset; }
  void write(std::size_t offset, const void* data, std::size_t n) const {
    WriteProcessMemory(process_, at(offset), data, n, nullptr);
  }
  void read(std::size_t offset, void* data, std::size_t n) const {
    ReadProcessMemory(process_, at(offset), data, n, nullptr);
  }

 private:
  HANDLE process_;
  std::size_t size_;
  void* memory_ = nullptr;
};

// Blocks for items hold the structure at offset 0 and its text from offset 1024; with two-byte
// characters that makes 1024 + 1024 * 2 = 3072 bytes.
constexpr std::size_t kTextOffset = 1024;
constexpr int kTextChars = 1024;

std::wstring remoteText(const Remote& remote) {
  std::wstring buffer(kTextChars, L'\0');
  remote.read(kTextOffset, buffer.data(), kTextChars * sizeof(wchar_t));
  // Cuts the buffer at the first null; the bound keeps the search inside it when there is none.
  buffer.resize(wcsnlen(buffer.c_str(), kTextChars));
  return buffer;
}

// A window that does not answer within 60 seconds yields 0, the same as an answer of 0, so callers
// see an empty text or the end of a list instead of hanging.
LRESULT send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_BLOCK, 60000, &result);
  return static_cast<LRESULT>(result);
}

}  // namespace

std::wstring freshFolder(const std::wstring& name) {
  const std::wstring work = driverFolder() + L"\\work";
  CreateDirectoryW(work.c_str(), nullptr);
  const std::wstring folder = work + L"\\" + name;
  // What an earlier run left behind goes first, so a test starts from an empty folder.
  removeTestTree(folder);
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

// Climbs until a parent exists, then creates on the way back: with just C:\a present, C:\a\b\c
// makes b and then c. For a folder already there the create call fails, which does no harm.
void makeFolder(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L'\\');
  if (slash != std::wstring::npos && !exists(path.substr(0, slash)))
    makeFolder(path.substr(0, slash));
  CreateDirectoryW(path.c_str(), nullptr);
}

void writeFile(const std::wstring& path, const std::string& bytes, double ageDays) {
  makeFolder(path.substr(0, path.find_last_of(L'\\')));
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + utf8(path));
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  const FILETIME when = nowMinusDays(ageDays);
  // Set after the write through the same handle, as writing would move the modification time back
  // to now.
  SetFileTime(file, &when, &when, &when);
  CloseHandle(file);
}

bool exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Starts from the same calculation as writeFile, so the same age gives the date such a file shows,
// in local time.
std::string localDateDaysAgo(double ageDays) {
  const FILETIME utc = nowMinusDays(ageDays);
  FILETIME local;
  SYSTEMTIME st;
  FileTimeToLocalFileTime(&utc, &local);
  FileTimeToSystemTime(&local, &st);
  char text[16];
  wsprintfA(text, "%04u-%02u-%02u", st.wYear, st.wMonth, st.wDay);
  return text;
}

std::wstring twoDigitDay() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  wchar_t text[4];
  wsprintfW(text, L"%02u", st.wDay);
  return text;
}

std::wstring builtTavrin() {
  return driverFolder() + L"\\..\\..\\app\\Tavrin.exe";
}

// The command line is taken by value because CreateProcessW may write into the buffer it gets. On
// success the caller owns both handles in `process`.
bool startProcess(const std::wstring& exe, std::wstring commandLine, bool inheritHandles,
                  const wchar_t* folder, STARTUPINFOW& startup, PROCESS_INFORMATION& process) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, inheritHandles, 0,
                       nullptr, folder, &startup, &process))
      return true;
    // This one error is worth another attempt, up to three in all; any other is final and stays
    // readable through GetLastError.
    if (GetLastError() != ERROR_INTERNAL_ERROR) return false;
  }
  return false;
}

// --- the program ------------------------------------------------------------

App::App(const std::wstring& folder, const std::wstring& exeName, WORD showCommand,
         const std::wstring& arguments) {
  const std::wstring exe = folder + L"\\" + exeName;
  if (!CopyFileW(builtTavrin().c_str(), exe.c_str(), FALSE))
    throw std::runtime_error("cannot copy Tavrin.exe");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = showCommand;
  const std::wstring commandLine =
      L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  if (!startProcess(exe, commandLine, false, folder.c_str(), startup, process_))
    throw std::runtime_error("cannot start Tavrin.exe");
  WaitForInputIdle(process_.hProcess, 10000);
}

App::~App() {
  if (running()) {
    // Every window of the program is asked to close: the form, and a box
    // that may still be open.
    EnumWindows(
        [](HWND hwnd, LPARAM pid) -> BOOL {
          DWORD owner = 0;
          GetWindowThreadProcessId(hwnd, &owner);
          // Posted, not sent, so a busy program cannot hold up the driver here.
          if (owner == static_cast<DWORD>(pid) && className(hwnd) == L"TavrinForm")
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
          return TRUE;
        },
        static_cast<LPARAM>(process_.dwProcessId));
    // The program gets five seconds to end by itself before it is killed. The wait after that lets
    // the process really go, since its executable cannot be deleted while it runs.
    if (WaitForSingleObject(process_.hProcess, 5000) != WAIT_OBJECT_0)
      TerminateProcess(process_.hProcess, 1);
    WaitForSingleObject(process_.hProcess, 5000);
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

// Sends the system menu's Close command, to a hidden form too. Without a form it just waits, and
// false means the program still runs after the timeout.
bool App::close(DWORD timeoutMs) const {
  if (HWND f = form(false, 1000)) PostMessageW(f, WM_SYSCOMMAND, SC_CLOSE, 0);
  return WaitForSingleObject(process_.hProcess, timeoutMs) == WAIT_OBJECT_0;
}

bool App::running() const {
  return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

namespace {

// What to look for, and the result, handed to the callback through its LPARAM. A null caption
// matches any, and `visible` false accepts hidden windows as well as shown ones.
struct TopSearch {
  DWORD pid;
  const wchar_t* cls;
  const wchar_t* caption;
  bool visible;
  HWND found = nullptr;
};

HWND topWindow(TopSearch search) {
  EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<TopSearch*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (owner != s->pid || className(hwnd) != s->cls) return TRUE;
        // Tested after owner and class because text() sends a message, which could wait on an
        // unrelated window that does not answer.
        if (s->caption != nullptr && text(hwnd) != s->caption) return TRUE;
        if (s->visible && !IsWindowVisible(hwnd)) return TRUE;
        s->found = hwnd;
        // FALSE ends the enumeration at the first match.
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

HWND App::form(bool visible, DWORD timeoutMs) const {
  HWND found = nullptr;
  waitFor(
      [&] {
        found = topWindow({process_.dwProcessId, L"TavrinForm", nullptr, visible});
        return found != nullptr;
      },
      timeoutMs);
  return found;
}

HWND App::menu(DWORD timeoutMs) const {
  HWND found = nullptr;
  waitFor(
      [&] {
        // #32768 is the system's window class for popup menus.
        found = topWindow({process_.dwProcessId, L"#32768", nullptr, true});
        return found != nullptr;
      },
      timeoutMs);
  return found;
}

// Looks once, without waiting, and accepts a hidden window.
HWND App::applicationWindow() const {
  return topWindow({process_.dwProcessId, L"TavrinApplication", nullptr, false});
}

HWND App::box(const std::wstring& caption, DWORD timeoutMs) const {
  HWND found = nullptr;
  waitFor(
      [&] {
        found = topWindow(
            {process_.dwProcessId, L"#32770", caption.empty() ? nullptr : caption.c_str(), true});
        return found != nullptr;
      },
      timeoutMs);
  return found;
}

// --- windows ----------------------------------------------------------------

std::vector<HWND> all(HWND parent, const wchar_t* cls) {
  struct Search {
    const wchar_t* cls;
    std::vector<HWND> found;
  } search{cls, {}};
  // Visits descendants at every depth, not just direct children.
  EnumChildWindows(
      parent,
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        // Ignores case, unlike the exact comparison in topWindow.
        if (lstrcmpiW(className(hwnd).c_str(), s->cls) == 0) s->found.push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND find(HWND parent, const wchar_t* cls, const wchar_t* wanted, int nth) {
  for (HWND hwnd : all(parent, cls)) {
    if (wanted != nullptr && text(hwnd) != wanted) continue;
    // Counts from 0 among the matches: with nth 1 the first match lowers it to 0 and the second is
    // returned.
    if (nth-- == 0) return hwnd;
  }
  return nullptr;
}

// Asks by message because GetWindowTextW does not fetch a control's text from another process. The
// system carries WM_GETTEXT's buffer across, so no Remote is needed.
std::wstring text(HWND hwnd) {
  const auto length = static_cast<int>(send(hwnd, WM_GETTEXTLENGTH, 0, 0));
  std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
  const auto got = static_cast<int>(send(hwnd, WM_GETTEXT, static_cast<WPARAM>(length + 1),
                                         reinterpret_cast<LPARAM>(buffer.data())));
  buffer.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return buffer;
}

bool enabled(HWND hwnd) {
  return IsWindowEnabled(hwnd) != FALSE;
}

void settle(HWND memo) {
  // A limit far beyond any log, changed by each call: once the memo reports
  // it, everything posted before it has been handled.
  static WPARAM marker = 0;
  // Successive calls give different values, 0x7FFFFF01 and then 0x7FFFFF02, so the limit left by
  // the last call is not taken for this one. The largest, 0x7FFFFFC7, still fits a signed 32-bit
  // integer.
  const WPARAM limit = 0x7FFFFF00 + (++marker % 200);
  // Must be posted: a sent message would overtake those waiting in the queue and prove nothing
  // about them.
  PostMessageW(memo, EM_SETLIMITTEXT, limit, 0);
  waitFor([&] { return static_cast<WPARAM>(send(memo, EM_GETLIMITTEXT, 0, 0)) == limit; }, 60000);
}

void click(HWND button, HWND memo) {
  if (!enabled(button)) throw std::runtime_error("click on a disabled button");
  // Posted because a click may open a modal box, and a sent message would not return until that
  // closed. Button and memo must share a thread for settle to come after the click.
  PostMessageW(button, BM_CLICK, 0, 0);
  settle(memo);
}

void pressKeys(std::initializer_list<WORD> keys) {
  std::vector<INPUT> input;
  const auto key = [&](WORD code, bool up) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = code;
    i.ki.wScan = static_cast<WORD>(MapVirtualKeyW(code, MAPVK_VK_TO_VSC));
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    input.push_back(i);
  };
  for (WORD vk : keys) key(vk, false);
  // Released in reverse, so a modifier spans the key: Shift down, Tab down, Tab up, Shift up.
  for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) key(*it, true);
  // One call for the whole sequence keeps other input from slipping in between.
  SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

void pressKey(WORD vk, bool shift) {
  if (shift)
    pressKeys({VK_SHIFT, vk});
  else
    pressKeys({vk});
}

// GetFocus knows just the caller's own thread, so the thread that owns the window is asked about
// instead. Null when it has no focus or the window is gone.
HWND focusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

// Start and end come packed in one value, so no remote memory is needed: 0x00050002 gives {2, 5}.
// This holds for positions up to 65535.
std::pair<DWORD, DWORD> selection(HWND edit) {
  const auto packed = static_cast<DWORD>(send(edit, EM_GETSEL, 0, 0));
  return {LOWORD(packed), HIWORD(packed)};
}

// --- items across the process boundary --------------------------------------

std::vector<std::wstring> treeItems(DWORD pid, HWND tree) {
  std::vector<std::wstring> items;
  const Remote remote(pid, kTextOffset + kTextChars * sizeof(wchar_t));
  // Root and then next siblings: the walk covers the top-level entries and does not go down into
  // their children.
  auto item = reinterpret_cast<HTREEITEM>(send(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  while (item != nullptr) {
    TVITEMW tv{};
    tv.mask = TVIF_TEXT | TVIF_HANDLE;
    tv.hItem = item;
    tv.pszText = reinterpret_cast<wchar_t*>(remote.at(kTextOffset));
    tv.cchTextMax = kTextChars;
    const wchar_t zero = 0;
    // Clears the previous entry's text, so that a failed request gives an empty string and not a
    // repeat.
    remote.write(kTextOffset, &zero, sizeof zero);
    // The structure is copied as this build lays it out, so driver and program must have the same
    // pointer size.
    remote.write(0, &tv, sizeof tv);
    send(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote.at(0)));
    items.push_back(remoteText(remote));
    item = reinterpret_cast<HTREEITEM>(
        send(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
  }
  return items;
}

// The rectangle is in the window's client coordinates: {10, 20, 110, 40} gives the point (60, 30),
// which is then turned into screen coordinates. The cursor moves first because the button events
// carry no position.
void clickMiddleOf(HWND window, const RECT& r, DWORD down, DWORD up) {
  POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(window, &at);
  SetCursorPos(at.x, at.y);
  INPUT input[2]{};
  input[0].type = INPUT_MOUSE;
  input[0].mi.dwFlags = down;
  input[1].type = INPUT_MOUSE;
  input[1].mi.dwFlags = up;
  SendInput(2, input, sizeof(INPUT));
}

// The index counts top-level entries from 0; one past the end throws rather than clicking
// elsewhere.
void clickTreeItem(DWORD pid, HWND tree, int index) {
  auto item = reinterpret_cast<HTREEITEM>(send(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  for (int i = 0; i < index && item != nullptr; ++i)
    item = reinterpret_cast<HTREEITEM>(
        send(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
  if (item == nullptr) throw std::runtime_error("no such tree entry");
  const Remote remote(pid, sizeof(RECT));
  RECT r{};
  // The message takes the entry in the rectangle's first bytes.
  std::memcpy(&r, &item, sizeof item);
  remote.write(0, &r, sizeof r);
  // TRUE asks for the rectangle of the text alone, so its middle lies on the label and not on the
  // blank rest of the row.
  send(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(remote.at(0)));
  remote.read(0, &r, sizeof r);
  clickMiddleOf(tree, r, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
}

namespace {

RECT listRowLabel(DWORD pid, HWND list, int index) {
  const Remote remote(pid, sizeof(RECT));
  RECT r{};
  // The message reads from `left` which part of the row is meant and then overwrites the rectangle
  // with the answer, hence the write before and the read after. The row must be scrolled into view
  // for a click to reach it.
  r.left = LVIR_LABEL;
  remote.write(0, &r, sizeof r);
  send(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(remote.at(0)));
  remote.read(0, &r, sizeof r);
  return r;
}

}  // namespace

void rightClickListRow(DWORD pid, HWND list, int index) {
  clickMiddleOf(list, listRowLabel(pid, list, index), MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
}

void clickListRow(DWORD pid, HWND list, int index) {
  clickMiddleOf(list, listRowLabel(pid, list, index), MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
}

std::vector<std::wstring> listItems(DWORD pid, HWND list, int column) {
  std::vector<std::wstring> items;
  const Remote remote(pid, kTextOffset + kTextChars * sizeof(wchar_t));
  // Counted once, so the list should not change while it is read.
  const auto count = static_cast<int>(send(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    LVITEMW lv{};
    lv.iSubItem = column;
    lv.pszText = reinterpret_cast<wchar_t*>(remote.at(kTextOffset));
    lv.cchTextMax = kTextChars;
    const wchar_t zero = 0;
    remote.write(kTextOffset, &zero, sizeof zero);
    remote.write(0, &lv, sizeof lv);
    // The row goes in wParam and the column in iSubItem. Text beyond 1023 characters is cut to
    // leave room for the null.
    send(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote.at(0)));
    items.push_back(remoteText(remote));
  }
  return items;
}

SYSTEMTIME pickerTime(DWORD pid, HWND picker) {
  // Fresh memory from VirtualAllocEx is zeroed, so if the picker writes nothing the result is all
  // zeros.
  const Remote remote(pid, sizeof(SYSTEMTIME));
  send(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(remote.at(0)));
  SYSTEMTIME st{};
  remote.read(0, &st, sizeof st);
  return st;
}

}  // namespace driver
