#include <windows.h>

#include "platform/fs/path.h"
#include "platform/fs/whole_file.h"
#include "platform/win32/wide.h"

namespace fsys {
namespace {

FileRead found(FileRead::Found what) {
  return {what, {}, {}};
}

FileRead failed(DWORD error) {
  return {FileRead::Found::Failed, {}, win32::systemMessage(error)};
}

}  // namespace

FileRead readRegularFile(const std::string& path, std::size_t limit) {
  const std::wstring wide = win32::extendedPath(path);
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return found(FileRead::Found::Missing);
    // A folder refuses to open as a file.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return found(FileRead::Found::Folder);
    return failed(error);
  }
  // A pipe or a device (NUL, CON) may never end: only a file on a disk is read.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(file);
    return found((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                     ? FileRead::Found::Folder
                     : FileRead::Found::NotRegular);
  }
  FileRead out = found(FileRead::Found::Bytes);
  char buffer[8192];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
      const DWORD error = GetLastError();
      CloseHandle(file);
      return failed(error);
    }
    if (n == 0) break;
    out.bytes.append(buffer, n);
    if (out.bytes.size() > limit) {
      CloseHandle(file);
      return found(FileRead::Found::TooLarge);
    }
  }
  CloseHandle(file);
  return out;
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
