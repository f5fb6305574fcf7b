#pragma once

#include <cstddef>
#include <string>

// Small reads outside the purge: the settings file and where it lies.
namespace fsys {

// What reading a whole file found. bytes is empty unless state is Read.
struct WholeFile {
  enum class State { Read, Missing, Unreadable };
  State state = State::Missing;
  std::string bytes;
  // Why it is Unreadable, in the user's language; empty otherwise.
  std::string reason;
};

// The most readWholeFile reads: far above any settings file (a value keeps
// 2,047 characters anyway), far below what would hurt.
constexpr std::size_t kMaxWholeFileBytes = std::size_t{16} << 20;

// The bytes of the regular file at path (UTF-8 on Windows, bytes on POSIX),
// opened without blocking. Missing when nothing is there; Unreadable, with
// the reason, when something is there that cannot be opened or read, is no
// regular file (a folder, a pipe, a device) or is larger than
// kMaxWholeFileBytes; a path that holds a NUL is Unreadable before any call.
WholeFile readWholeFile(const std::string& path);

// What a back end found reading a file whole, in its system's terms; the
// reasons the user reads are given above the back ends, by wholeFileOf.
struct FileRead {
  enum class Found { Bytes, Missing, Folder, NotRegular, TooLarge, Failed };
  Found found = Found::Missing;
  std::string bytes;         // Bytes: the file's
  std::string systemReason;  // Failed: the system's text for its error
};
// Each back end: the regular file at path, opened without blocking, read to
// its end or until it holds more than limit bytes.
FileRead readRegularFile(const std::string& path, std::size_t limit);
// The WholeFile a back end's finding makes.
WholeFile wholeFileOf(FileRead read);

// The settings file as the one who edits it finds it, for messages and as
// the folder a relative base directory lies in: an absolute path (a relative
// one taken from the current folder), on POSIX with its links resolved (the
// package's config.ini is a link into /etc; a link to a missing file gives
// its target). The path as given when the system cannot tell.
std::string settingsFilePath(const std::string& path);

// The full path of the running executable, as readWholeFile takes it; empty
// when the system cannot tell.
std::string executablePath();

}  // namespace fsys
