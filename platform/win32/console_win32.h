#pragma once

#include <windows.h>

#include <ostream>
#include <streambuf>
#include <string>

// Output of a GUI program (-mwindows) that runs from a command prompt: it
// writes to the console it was started from, or to the file or pipe its
// standard handles were redirected to. Text comes in as UTF-8.
namespace win32 {

// Attaches to the console of the process that started this one; false when
// that process has none (a scheduler, a shortcut, a service).
bool attachParentConsole();

// A stream buffer over one standard handle (STD_OUTPUT_HANDLE or
// STD_ERROR_HANDLE). To a console it writes UTF-16 (WriteConsoleW), so every
// character shows whatever the console's code page; to a file or pipe it
// writes the console's output code page (the ANSI code page without a
// console), each line ending in CR LF. A character the code page lacks
// becomes '?'.
class ConsoleStreamBuf : public std::streambuf {
 public:
  explicit ConsoleStreamBuf(DWORD standardHandle);
  ~ConsoleStreamBuf() override;
  ConsoleStreamBuf(const ConsoleStreamBuf&) = delete;
  ConsoleStreamBuf& operator=(const ConsoleStreamBuf&) = delete;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // Writes what is pending up to its last whole UTF-8 sequence (all of it
  // at the end); wholeLines, when given, gets how much of it, in UTF-8
  // bytes, got out as whole lines.
  bool writePending(bool all = false, std::size_t* wholeLines = nullptr);

  HANDLE handle_ = nullptr;
  bool console_ = false;
  UINT codePage_ = CP_ACP;
  std::string pending_;
};

// An output stream over a ConsoleStreamBuf.
class ConsoleStream : public std::ostream {
 public:
  explicit ConsoleStream(DWORD standardHandle);

 private:
  ConsoleStreamBuf buffer_;
};

}  // namespace win32
