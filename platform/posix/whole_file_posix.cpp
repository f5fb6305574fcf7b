#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/fs/path.h"
#include "platform/fs/whole_file.h"
#include "platform/text/text.h"

namespace fsys {
namespace {

FileRead found(FileRead::Found what) {
  return {what, {}, {}};
}

FileRead failed(int error) {
  char buffer[256];
  return {FileRead::Found::Failed, {}, text::displayName(strerror_r(error, buffer, sizeof buffer))};
}

}  // namespace

FileRead readRegularFile(const std::string& path, std::size_t limit) {
  // Without blocking: a FIFO put where the settings file belongs would
  // otherwise wait for a writer for ever.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return found(FileRead::Found::Missing);
    return failed(error);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return found(S_ISDIR(st.st_mode) ? FileRead::Found::Folder : FileRead::Found::NotRegular);
  }
  FileRead out = found(FileRead::Found::Bytes);
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      return failed(error);
    }
    if (n == 0) break;
    out.bytes.append(buffer, static_cast<std::size_t>(n));
    // Also a file that grows while it is read.
    if (out.bytes.size() > limit) {
      close(fd);
      return found(FileRead::Found::TooLarge);
    }
  }
  close(fd);
  return out;
}

std::string settingsFilePath(const std::string& path) {
  if (path.empty() || holdsNul(path)) return path;
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) != nullptr) return buffer;
  std::string absolute = path;
  if (path.front() != '/' && getcwd(buffer, sizeof buffer) != nullptr)
    absolute = std::string(buffer) + "/" + path;
  // A link to a file not there (yet): the target is what to create or edit.
  const ssize_t n = readlink(absolute.c_str(), buffer, sizeof buffer);
  if (n <= 0 || n == static_cast<ssize_t>(sizeof buffer)) return absolute;
  std::string target(buffer, static_cast<std::size_t>(n));
  if (target.front() != '/') target = std::string(folderOf(absolute)) + target;
  const std::string folder(folderOf(target));
  if (!folder.empty() && realpath(folder.c_str(), buffer) != nullptr)
    return std::string(buffer) + (buffer[1] != '\0' ? "/" : "") + target.substr(folder.size());
  return target;
}

std::string executablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || n == static_cast<ssize_t>(sizeof buffer)) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace fsys
