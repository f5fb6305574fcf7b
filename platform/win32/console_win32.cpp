#include "platform/win32/console_win32.h"

#include <utility>
#include <vector>

#include "platform/win32/wide.h"

namespace win32 {
namespace {

// Lines are written as they end; a very long one in pieces of about this
// size.
constexpr std::size_t kFlushBytes = 4096;

bool usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// The length of the longest prefix of text that ends on a whole UTF-8
// sequence; an invalid byte counts as whole (it converts to U+FFFD).
std::size_t wholeSequences(const std::string& text) {
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // continuation: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? size - back : size;
  }
  return size;
}

std::string toCodePage(const std::wstring& wide, UINT codePage) {
  if (wide.empty()) return {};
  // UTF-8 and UTF-7 take no default character. No best fit either: a name
  // in the log is either the name or shows a '?'.
  const bool utf = codePage == CP_UTF8 || codePage == CP_UTF7;
  const DWORD flags = utf ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL* usedDefault = nullptr;
  const char* defaultChar = utf ? nullptr : "?";
  const int n = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, defaultChar, usedDefault);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        defaultChar, usedDefault);
  return out;
}

}  // namespace

bool attachParentConsole() {
  return AttachConsole(ATTACH_PARENT_PROCESS) != FALSE;
}

ConsoleStreamBuf::ConsoleStreamBuf(DWORD standardHandle) {
  handle_ = GetStdHandle(standardHandle);
  // A handle value copied from the parent but not inherited is no handle
  // here.
  if (usable(handle_) && GetFileType(handle_) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)
    handle_ = nullptr;
  if (!usable(handle_)) {
    // A GUI program started from a prompt without redirection has no
    // standard handles of its own: the attached console's screen is the
    // output (there is none without a console).
    handle_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  DWORD mode = 0;
  // NUL is a character device too, but no console.
  console_ = usable(handle_) && GetFileType(handle_) == FILE_TYPE_CHAR &&
             GetConsoleMode(handle_, &mode) != FALSE;
  const UINT consoleCodePage = GetConsoleOutputCP();
  codePage_ = consoleCodePage != 0 ? consoleCodePage : GetACP();
}

ConsoleStreamBuf::~ConsoleStreamBuf() {
  writePending(true);
}

ConsoleStreamBuf::int_type ConsoleStreamBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  pending_.push_back(ch);
  if ((ch == '\n' || pending_.size() >= kFlushBytes) && !writePending()) return traits_type::eof();
  return c;
}

// Says how much of s got out: a block of whole lines, as the command line
// writes them, goes in one write, and when that write fails the lines it
// did not take whole are not counted.
std::streamsize ConsoleStreamBuf::xsputn(const char* s, std::streamsize n) {
  const std::size_t size = static_cast<std::size_t>(n);
  if (!pending_.empty() || size == 0 || s[size - 1] != '\n') {
    pending_.append(s, size);
    if (pending_.size() >= kFlushBytes || pending_.find('\n') != std::string::npos)
      if (!writePending()) return 0;
    return n;
  }
  pending_.assign(s, size);
  std::size_t wrote = 0;
  const bool ok = writePending(true, &wrote);
  return ok ? n : static_cast<std::streamsize>(wrote);
}

int ConsoleStreamBuf::sync() {
  return writePending() ? 0 : -1;
}

bool ConsoleStreamBuf::writePending(bool all, std::size_t* wholeLinesOut) {
  const std::size_t whole = all ? pending_.size() : wholeSequences(pending_);
  if (whole == 0) return true;
  const std::string text = pending_.substr(0, whole);
  pending_.erase(0, whole);
  // Nowhere to write (no console, nothing redirected): the text is dropped,
  // the run goes on.
  if (!usable(handle_)) return true;
  // The text converted, and where each of its lines ends in both.
  std::wstring wide;
  std::string bytes;
  std::vector<std::pair<std::size_t, std::size_t>> ends;  // converted, UTF-8
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::wstring line = widen(std::string_view(text).substr(start, end - start));
    if (console_) {
      wide += line;
      ends.emplace_back(wide.size(), end);
    } else {
      // A file or pipe gets the line ends of a Windows text file.
      if (!line.empty() && line.back() == L'\n' &&
          (line.size() < 2 || line[line.size() - 2] != L'\r'))
        line.insert(line.size() - 1, 1, L'\r');
      bytes += toCodePage(line, codePage_);
      ends.emplace_back(bytes.size(), end);
    }
    start = end;
  }
  std::size_t done = 0;
  const std::size_t total = console_ ? wide.size() : bytes.size();
  bool ok = true;
  while (done < total) {
    DWORD written = 0;
    const std::size_t left = total - done;
    if (console_) {
      const DWORD chunk = static_cast<DWORD>(left < 8192 ? left : 8192);
      ok = WriteConsoleW(handle_, wide.data() + done, chunk, &written, nullptr) && written > 0;
    } else {
      ok = WriteFile(handle_, bytes.data() + done, static_cast<DWORD>(left), &written, nullptr) &&
           written > 0;
    }
    if (!ok) break;
    done += written;
  }
  if (wholeLinesOut != nullptr) {
    *wholeLinesOut = 0;
    for (const auto& [converted, utf8] : ends)
      if (converted <= done) *wholeLinesOut = utf8;
  }
  return ok;
}

ConsoleStream::ConsoleStream(DWORD standardHandle)
    : std::ostream(nullptr), buffer_(standardHandle) {
  rdbuf(&buffer_);
}

}  // namespace win32
