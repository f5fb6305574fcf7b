#pragma once

#include <cstddef>
#include <string_view>

// The folder delimiter of the system's paths: a base directory ends in it, and
// the purge appends it to a folder path that lacks it.
#ifdef _WIN32
constexpr char kPathDelimiter = '\\';
#else
constexpr char kPathDelimiter = '/';
#endif

// Whether c separates two names of a path. Windows takes '/' as well as '\'.
constexpr bool isPathDelimiter(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

// The folder part of a path, up to and including its last delimiter; empty
// when the path has none.
constexpr std::string_view folderOf(std::string_view path) {
  for (std::size_t at = path.size(); at-- > 0;)
    if (isPathDelimiter(path[at])) return path.substr(0, at + 1);
  return {};
}

// The system reads a path or a name as a C string, cut at its first NUL: a
// text that holds one would name something other than what was checked.
// The file-system calls refuse such a text with kNulReason before any call.
constexpr bool holdsNul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}
inline constexpr std::string_view kNulReason = "名字含有空字符 (NUL)";
