#include <windows.h>

#include <utility>

#include "platform/fs/path.h"
#include "platform/fs/whole_file.h"
#include "platform/win32/wide.h"

namespace fsys {
namespace {

WholeFile unreadable(std::string reason) {
  return {WholeFile::State::Unreadable, {}, std::move(reason)};
}

}  // namespace

WholeFile readWholeFile(const std::string& path) {
  if (holdsNul(path)) return unreadable(std::string(kNulReason));
  const HANDLE file = CreateFileW(win32::extendedPath(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return {WholeFile::State::Missing, {}, {}};
    // A folder refuses to open as a file.
    const DWORD attributes = GetFileAttributesW(win32::extendedPath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return unreadable("是文件夹，不是普通文件");
    return unreadable(win32::systemMessage(error));
  }
  // A pipe or a device (NUL, CON) may never end: only a file on a disk is read.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(file);
    return unreadable((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                          ? "是文件夹，不是普通文件"
                          : "不是普通文件");
  }
  std::string bytes;
  char buffer[8192];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
      const DWORD error = GetLastError();
      CloseHandle(file);
      return unreadable(win32::systemMessage(error));
    }
    if (n == 0) break;
    bytes.append(buffer, n);
    if (bytes.size() > kMaxWholeFileBytes) {
      CloseHandle(file);
      return unreadable("大于 16 MiB");
    }
  }
  CloseHandle(file);
  return {WholeFile::State::Read, std::move(bytes), {}};
}

std::string settingsFilePath(const std::string& path) {
  if (path.empty() || holdsNul(path)) return path;
  const std::wstring wide = win32::widen(path);
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return path;
    if (length < buffer.size()) {
      buffer.resize(length);
      return win32::narrow(buffer);
    }
    buffer.resize(length);  // the size it needs, its terminating zero included
  }
}

std::string executablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return win32::narrow(buffer);
    }
    buffer.resize(buffer.size() * 2);  // cut off: try a larger buffer
  }
}

}  // namespace fsys
