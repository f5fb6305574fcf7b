#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Drives a running Tavrin.exe from outside, as a user would see it: its
// windows by class and caption, their texts, clicks, and the items of its tree
// view, list view and time picker read across the process boundary.
namespace driver {

std::wstring wide(const std::string& utf8);
std::string utf8(const std::wstring& text);

// A fresh folder for one scenario, below the driver's own folder.
std::wstring freshFolder(const std::wstring& name);
void makeFolder(const std::wstring& path);
// Writes a file with the bytes given (its folders made first); all its
// times `ageDays` back.
void writeFile(const std::wstring& path, const std::string& bytes, double ageDays = 0);
bool exists(const std::wstring& path);
// The text in the ANSI code page (936 here), as a Chinese system saves it.
std::string ansi(const std::wstring& text);
// yyyy-mm-dd of the local date `ageDays` back (as writeFile sets it).
std::string localDateDaysAgo(double ageDays);
std::wstring twoDigitDay();

// Tavrin.exe as the build made it.
std::wstring builtTavrin();

// CreateProcessW, tried up to three times. Under Wine about one start in
// 20,000 fails at once with ERROR_INTERNAL_ERROR (the new process could not
// map its first pages), before the program has run at all.
bool startProcess(const std::wstring& exe, std::wstring commandLine, bool inheritHandles,
                  const wchar_t* folder, STARTUPINFOW& startup, PROCESS_INFORMATION& process);

class App {
 public:
  // Copies Tavrin.exe into `folder` under `exeName` and starts it there, with
  // the show state a shortcut would give it and its arguments (a command
  // line's text after the program).
  App(const std::wstring& folder, const std::wstring& exeName = L"Tavrin.exe",
      WORD showCommand = SW_SHOWNORMAL, const std::wstring& arguments = L"");
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The main window, once it exists (visible or not); nullptr after the wait.
  HWND form(bool visible = true, DWORD timeoutMs = 20000) const;
  // A message box of this process with the caption (any when empty), once
  // it is open.
  HWND box(const std::wstring& caption, DWORD timeoutMs = 20000) const;
  // A popup menu of this process, once it is open.
  HWND menu(DWORD timeoutMs = 5000) const;
  // The window that carries the taskbar button and the title.
  HWND applicationWindow() const;
  DWORD processId() const { return process_.dwProcessId; }
  bool running() const;
  // Closes the main window as its close box does; true once the program
  // has ended.
  bool close(DWORD timeoutMs = 10000) const;

 private:
  PROCESS_INFORMATION process_{};
};

// The first descendant of `parent` of the class whose text is `text`
// (any text when null), in z-order, depth first.
HWND find(HWND parent, const wchar_t* className, const wchar_t* text = nullptr, int nth = 0);
std::vector<HWND> all(HWND parent, const wchar_t* className);
std::wstring text(HWND hwnd);
bool enabled(HWND hwnd);

// Waits until every message posted to the program so far has been handled,
// through a harmless marker that the memo answers.
void settle(HWND memo);
// Clicks an enabled button (a click posted to a disabled button would still
// run under Wine) and waits until the click was handled.
void click(HWND button, HWND memo);

// A real click (button `down`, then `up`: MOUSEEVENTF_LEFTDOWN, ...) in the
// middle of a rectangle of the window's client area.
void clickMiddleOf(HWND window, const RECT& r, DWORD down, DWORD up);
// Real key input (as the keyboard gives it) to the active window: the key
// pressed and released, with Shift held when asked.
void pressKey(WORD vk, bool shift = false);
// The same for several keys at once: they go down in order and up in the
// reverse order, so {VK_CONTROL, 'V'} is Ctrl+V.
void pressKeys(std::initializer_list<WORD> keys);
// The control with the keyboard focus in the thread that owns `window`.
HWND focusOf(HWND window);
// Start and end of an edit control's selection.
std::pair<DWORD, DWORD> selection(HWND edit);

std::vector<std::wstring> treeItems(DWORD pid, HWND tree);
// Clicks the text of the tree view's entry at `index` with the mouse.
void clickTreeItem(DWORD pid, HWND tree, int index);
// The texts of one column of the list view, row by row (0: the names).
std::vector<std::wstring> listItems(DWORD pid, HWND list, int column = 0);
// Right-clicks the list view's row at `index` with the mouse.
void rightClickListRow(DWORD pid, HWND list, int index);
// Clicks the list view's row at `index` with the mouse: it is selected and
// has the keyboard focus.
void clickListRow(DWORD pid, HWND list, int index);
SYSTEMTIME pickerTime(DWORD pid, HWND picker);

// Polls until the condition holds or the time is up; true when it held.
template <class F>
bool waitFor(F condition, DWORD timeoutMs = 20000) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    if (condition()) return true;
    if (GetTickCount64() > end) return false;
    Sleep(20);
  }
}

}  // namespace driver
