#pragma once

#include <cstddef>
#include <string>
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

// Whether letter case tells two names of a folder apart: on POSIX it does,
// on Windows it does not.
enum class NameCase { Counts, Ignored };
#ifdef _WIN32
constexpr NameCase kSystemNameCase = NameCase::Ignored;
#else
constexpr NameCase kSystemNameCase = NameCase::Counts;
#endif

// A name as the file system tells names apart: itself where case counts,
// else lower-cased in the user's locale.
std::string fileNameKey(std::string_view name, NameCase rule = kSystemNameCase);
// Whether the file system takes the two names for one.
bool sameFileName(std::string_view a, std::string_view b, NameCase rule = kSystemNameCase);

// How a system spells paths. The rules below take it as an argument, so that
// each is tested on one system for both.
enum class PathStyle { Posix, Windows };
#ifdef _WIN32
constexpr PathStyle kSystemPathStyle = PathStyle::Windows;
#else
constexpr PathStyle kSystemPathStyle = PathStyle::Posix;
#endif

// One conversion of a configured path for the purge and the file list.
//
// The plain spelling: what the shell parses and a user reads. On Windows
// '/' becomes '\'; the \\?\ and \\.\ prefixes of a drive or UNC path go
// (\\?\C:\a and \\.\C:\a are C:\a, \\?\UNC\s\h and \\.\UNC\s\h are
// \\s\h); repeated delimiters and "." steps go, ".." takes the step before
// it (never the root), as the system does; a final delimiter goes except at
// a root (C:\, \\s\h\). Names keep their final dots and blanks. Another
// \\?\ or \\.\ path (a volume, a device) and a path that is not absolute
// (a, \a, C:a) keep their steps as they are, the delimiters made '\'. On
// POSIX repeated delimiters, "." steps and a final delimiter go; ".." stays,
// since a link may stand before it.
std::string plainPath(std::string_view path, PathStyle style = kSystemPathStyle);

// The Windows spelling that takes no length limit and keeps a name's final
// dots and blanks: \\?\ before a plain drive path, \\?\UNC\ for a UNC one,
// a volume or device path as plainPath gives it. Empty for a path that is not
// absolute: the system resolves that against its current folder first.
std::string extendedPath(std::string_view path);
