/*
 * Reads a file whole through the back end and turns its finding into a state, with a reason in the
 * user's language when unreadable.
 */
#include "platform/fs/whole_file.h"

#include <utility>

#include "platform/fs/path.h"

namespace fsys {

WholeFile readWholeFile(const std::string& path) {
  // A system call taking a C string would stop at the NUL: "a\0b" would open "a".
  if (holdsNul(path)) return {WholeFile::State::Unreadable, {}, std::string(kNulReason)};
  return wholeFileOf(readRegularFile(path, kMaxWholeFileBytes));
}

WholeFile wholeFileOf(FileRead read) {
  const auto unreadable = [](std::string reason) {
    return WholeFile{WholeFile::State::Unreadable, {}, std::move(reason)};
  };
  switch (read.found) {
    case FileRead::Found::Bytes:
      return {WholeFile::State::Read, std::move(read.bytes), {}};
    case FileRead::Found::Missing:
      break;
    case FileRead::Found::Folder:
      return unreadable("是文件夹，不是普通文件");
    case FileRead::Found::NotRegular:
      return unreadable("不是普通文件");
    case FileRead::Found::TooLarge:
      // Spells out kMaxWholeFileBytes (16 << 20 bytes), so the two must change together.
      return unreadable("大于 16 MiB");
    case FileRead::Found::Failed:
      return unreadable(std::move(read.systemReason));
  }
  return {WholeFile::State::Missing, {}, {}};
}

}  // namespace fsys
