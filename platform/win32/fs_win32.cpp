// The file system by folder handle, with the wide calls: every entry is opened
// with NtCreateFile relative to the handle of the folder that lists it, never
// by a path, so that no path length limit applies, a name ending in a dot or a
// blank is taken as it is, and a folder swapped for a link during a walk
// cannot redirect anything. A listing gives both times and the attributes of
// each entry (FileIdBothDirectoryInfo); attributes are reset and files
// deleted through a handle (FileBasicInfo, FileDispositionInfo).
#include <windows.h>
#include <winioctl.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/fs/file_system.h"
#include "platform/fs/path.h"
#include "platform/win32/wide.h"

namespace fsys {
namespace {

// ntdll's file calls, which the import libraries do not cover.
struct Ntdll {
  using CreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                        PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
  using StatusToErrorFn = ULONG(NTAPI*)(NTSTATUS);
  using QueryInformationFileFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG,
                                                  FILE_INFORMATION_CLASS);
  using QueryObjectFn = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
  CreateFileFn createFile = nullptr;
  StatusToErrorFn statusToError = nullptr;
  QueryInformationFileFn queryInformationFile = nullptr;
  QueryObjectFn queryObject = nullptr;
};

// GetProcAddress gives a generic function pointer; going through void(*)()
// says the cast to the real type is meant.
template <typename Fn>
Fn procedure(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

const Ntdll& ntdll() {
  static const Ntdll calls = [] {
    Ntdll n;
    if (const HMODULE module = GetModuleHandleW(L"ntdll.dll")) {
      n.createFile = procedure<Ntdll::CreateFileFn>(module, "NtCreateFile");
      n.statusToError = procedure<Ntdll::StatusToErrorFn>(module, "RtlNtStatusToDosError");
      n.queryInformationFile =
          procedure<Ntdll::QueryInformationFileFn>(module, "NtQueryInformationFile");
      n.queryObject = procedure<Ntdll::QueryObjectFn>(module, "NtQueryObject");
    }
    return n;
  }();
  return calls;
}

Outcome failure(DWORD error) {
  Outcome::Condition condition = Outcome::Condition::Other;
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
    condition = Outcome::Condition::Missing;
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
    condition = Outcome::Condition::Exists;
  if (error == ERROR_DIR_NOT_EMPTY) condition = Outcome::Condition::NotEmpty;
  return {static_cast<int>(error), win32::systemMessage(error), condition};
}

// A NUL would end the name in any call that takes a C string.
Outcome nulRefused() {
  return {ERROR_INVALID_NAME, std::string(kNulReason)};
}

// A link that Wine lists: deleting it through any Windows call deletes its
// target, so under Wine it stays.
Outcome wineLinkRefused() {
  return {ERROR_NOT_SUPPORTED, "在 Wine 下不删除链接：Wine 会删除链接的目标"};
}

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle that closes itself.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = std::exchange(other.h_, nullptr);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset() {
    if (h_ != nullptr) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// Opens name relative to the folder handle root, as NtCreateFile does it.
Outcome openRelative(HANDLE root, const std::string& name, ACCESS_MASK access, ULONG disposition,
                     ULONG options, Handle& out) {
  const Ntdll& nt = ntdll();
  if (nt.createFile == nullptr) return failure(ERROR_CALL_NOT_IMPLEMENTED);
  if (holdsNul(name)) return nulRefused();
  std::wstring wide = win32::widen(name);
  // A name is one step: a delimiter would reach another folder, a colon a
  // stream of the file, and the dots are no names of their own.
  if (wide.empty() || wide == L"." || wide == L".." ||
      wide.find_first_of(L"\\/:") != std::wstring::npos || wide.size() > 0x7FFF / sizeof(wchar_t))
    return failure(ERROR_INVALID_NAME);
  UNICODE_STRING objectName;
  objectName.Buffer = wide.data();
  objectName.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
  objectName.MaximumLength = objectName.Length;
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof attributes;
  attributes.RootDirectory = root;
  attributes.ObjectName = &objectName;
  attributes.Attributes = OBJ_CASE_INSENSITIVE;
  IO_STATUS_BLOCK io{};
  HANDLE h = nullptr;
  const NTSTATUS status = nt.createFile(
      &h, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, kShareAll,
      disposition, options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT, nullptr,
      0);
  if (status < 0) {
    const ULONG error = nt.statusToError != nullptr ? nt.statusToError(status) : ERROR_GEN_FAILURE;
    return failure(error);
  }
  out = Handle(h);
  return {};
}

struct Identity {
  std::uint32_t attributes = 0;
  std::uint64_t volume = 0;
  std::uint64_t fileId = 0;
};

Outcome identify(HANDLE h, Identity& id) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return failure(GetLastError());
  id.attributes = info.dwFileAttributes;
  id.volume = info.dwVolumeSerialNumber;
  id.fileId = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return {};
}

// The file id alone, in one call: GetFileInformationByHandle asks for the
// volume too, which under Wine is a round trip to the mount manager for each
// file. false when the system cannot tell.
bool fileIdOf(HANDLE h, std::uint64_t& fileId) {
  const Ntdll& nt = ntdll();
  if (nt.queryInformationFile == nullptr) return false;
  struct {
    LARGE_INTEGER indexNumber;
  } internal{};
  IO_STATUS_BLOCK io{};
  constexpr auto kFileInternalInformation = static_cast<FILE_INFORMATION_CLASS>(6);
  if (nt.queryInformationFile(h, &io, &internal, sizeof internal, kFileInternalInformation) < 0)
    return false;
  fileId = static_cast<std::uint64_t>(internal.indexNumber.QuadPart);
  return true;
}

// The attributes the reset leaves (FileBasicInfo with ARCHIVE alone): a file
// listed with them needs no reset.
constexpr std::uint32_t kResetAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_TEMPORARY |
    FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool needsReset(const Entry& entry) {
  return (entry.attributes & kResetAttributes) != FILE_ATTRIBUTE_ARCHIVE;
}

bool isPlainFolder(const Identity& id) {
  return (id.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (id.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

Outcome setAttributes(HANDLE h, DWORD attributes) {
  FILE_BASIC_INFO basic{};  // times 0: left as they are
  basic.FileAttributes = attributes;
  if (!SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic))
    return failure(GetLastError());
  return {};
}

Outcome deleteThrough(HANDLE h) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition))
    return failure(GetLastError());
  return {};  // gone when the handle closes
}

constexpr ACCESS_MASK kListAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr ULONG kFolderOptions = FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT;

// Opens a subfolder for walking, with the right to reset its attributes where
// it is granted.
Outcome openFolderHandle(HANDLE parent, const std::string& name, Handle& out) {
  Outcome outcome = openRelative(parent, name, kListAccess | FILE_WRITE_ATTRIBUTES, FILE_OPEN,
                                 kFolderOptions, out);
  if (outcome.error == ERROR_ACCESS_DENIED)
    outcome = openRelative(parent, name, kListAccess, FILE_OPEN, kFolderOptions, out);
  return outcome;
}

bool isMissing(int error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The system has no handle or memory to spare for one more open.
bool isExhausted(int error) {
  return error == ERROR_TOO_MANY_OPEN_FILES || error == ERROR_NO_SYSTEM_RESOURCES ||
         error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ||
         error == ERROR_NOT_ENOUGH_QUOTA;
}

OpenFailure systemFailure(const Outcome& outcome) {
  if (isMissing(outcome.error)) return {OpenFailure::Kind::Missing, outcome};
  return {OpenFailure::Kind::System, outcome};
}

// What an opened object is, when it is no folder to walk.
OpenFailure notPlain(const Identity& id) {
  if ((id.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return {OpenFailure::Kind::Link, {}};
  return {OpenFailure::Kind::NotAFolder, {}};
}

// What stands at name in the folder parent, for a folder that would not open
// with error: a file or a link there says so rather than the system's error.
OpenFailure classify(HANDLE parent, const std::string& name, const Outcome& error) {
  if (isMissing(error.error) || error.error == ERROR_INVALID_NAME || holdsNul(name))
    return systemFailure(error);
  Handle h;
  Identity id;
  if (openRelative(parent, name, FILE_READ_ATTRIBUTES, FILE_OPEN, FILE_OPEN_REPARSE_POINT, h)
          .ok() &&
      identify(h.get(), id).ok() && !isPlainFolder(id))
    return notPlain(id);
  return systemFailure(error);
}

// The folder's path as the system names it now, through its handle, with
// its device ("\\Device\\HarddiskVolume2\\data\\05"): a move of it, or of any
// folder above it, shows here. Of any length, which GetFinalPathNameByHandleW
// is not everywhere.
bool finalPathOf(HANDLE h, std::wstring& path) {
  const Ntdll& nt = ntdll();
  if (nt.queryObject == nullptr) return false;
  constexpr auto kObjectNameInformation = static_cast<OBJECT_INFORMATION_CLASS>(1);
  ULONG size = 1024;
  for (int tries = 0; tries < 4; ++tries) {
    const auto buffer = std::make_unique<std::uint64_t[]>(size / sizeof(std::uint64_t) + 1);
    ULONG needed = 0;
    const NTSTATUS status = nt.queryObject(h, kObjectNameInformation, buffer.get(), size, &needed);
    if (status >= 0) {
      const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer.get());
      path.assign(name->Buffer, name->Length / sizeof(wchar_t));
      return !path.empty();
    }
    size = std::max<ULONG>(needed, size * 4);
  }
  return false;
}

bool samePath(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The base directory of the walks that begin at an openPath, by its path now.
struct Anchor {
  std::wstring base;  // without a final delimiter

  // Whether path is the base or lies below it.
  bool inTree(std::wstring_view path) const {
    while (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
    if (path.size() < base.size() || !samePath(path.substr(0, base.size()), base)) return false;
    return path.size() == base.size() || path[base.size()] == L'\\';
  }
  // Whether path is the base or a folder above it.
  bool holdsBase(std::wstring_view path) const {
    while (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
    return samePath(path, base) || (base.size() > path.size() && base[path.size()] == L'\\' &&
                                    samePath(std::wstring_view(base).substr(0, path.size()), path));
  }
};

// The anchor of the base folder h; null when its path cannot be had (then no
// folder of its walks can be checked).
std::shared_ptr<const Anchor> anchorOf(HANDLE h) {
  auto anchor = std::make_shared<Anchor>();
  if (!finalPathOf(h, anchor->base)) return nullptr;
  while (!anchor->base.empty() && anchor->base.back() == L'\\') anchor->base.pop_back();
  return anchor;
}

// Whether the folder h is the base of anchor or above it.
bool holdsBase(const std::shared_ptr<const Anchor>& anchor, HANDLE h) {
  std::wstring path;
  return anchor && finalPathOf(h, path) && anchor->holdsBase(path);
}

// The listing handles every walk of the process holds, all threads. Windows
// gives a process millions of handles, so a walk never runs short and never
// parks; the budget bounds only the walks of their own, which keep their
// handles while a thread waits for them.
constexpr int kWalkHandleBudget = 512;
std::atomic<int> g_listingHandles{0};

// Under Wine a link to a folder opens as its target (FILE_OPEN_REPARSE_POINT
// is ignored there), but its parent's listing marks it: a folder reached by
// name is looked up in that listing first. folder must be a handle that no
// listing of ours is reading.
bool wineListsAsLink(HANDLE folder, const std::string& name) {
  if (!win32::runningUnderWine()) return false;
  const std::wstring wanted = win32::widen(name);
  constexpr DWORD kBytes = 64 * 1024;
  const auto buffer = std::make_unique<std::uint64_t[]>(kBytes / sizeof(std::uint64_t));
  FILE_INFO_BY_HANDLE_CLASS batch = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(folder, batch, buffer.get(), kBytes)) {
    batch = FileIdBothDirectoryInfo;
    for (const char* at = reinterpret_cast<const char*>(buffer.get());;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      // As the open itself matches: without regard to letter case.
      if (CompareStringOrdinal(info->FileName, static_cast<int>(info->FileNameLength / 2),
                               wanted.c_str(), static_cast<int>(wanted.size()), TRUE) == CSTR_EQUAL)
        return (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
  return false;
}

class Win32Folder : public Folder {
 public:
  Win32Folder(Handle handle, const Identity& self, bool listing,
              std::shared_ptr<const Anchor> anchor)
      : handle_(std::move(handle)),
        volume_(self.volume),
        listing_(listing),
        anchor_(std::move(anchor)) {
    if (listing_) ++g_listingHandles;
  }

  bool inTree() override {
    if (left_) return false;
    // Wine names a handle by the path it was opened by, moved or not: there
    // the check would cost a server call per deletion and see nothing.
    if (!anchor_ || win32::runningUnderWine()) return true;
    std::wstring path;
    left_ = !finalPathOf(handle_.get(), path) || !anchor_->inTree(path);
    return !left_;
  }

  Outcome listingFailure() const override { return listingFailure_; }
  ~Win32Folder() override {
    if (listing_) --g_listingHandles;
  }
  Win32Folder(const Win32Folder&) = delete;
  Win32Folder& operator=(const Win32Folder&) = delete;

  bool next(Entry& entry) override {
    if (!listing_ || ended_) return false;
    for (;;) {
      if (!pending_ && !fill()) return false;
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(
          reinterpret_cast<const char*>(buffer_.get()) + offset_);
      if (info->NextEntryOffset == 0)
        pending_ = false;
      else
        offset_ += info->NextEntryOffset;
      const std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (name == L"." || name == L"..") continue;
      entry.name = win32::narrow(name);
      entry.attributes = info->FileAttributes;
      if ((info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        entry.type = EntryType::Link;
      else if ((info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        entry.type = EntryType::Directory;
      else if ((info->FileAttributes & FILE_ATTRIBUTE_DEVICE) != 0)
        entry.type = EntryType::Other;
      else
        entry.type = EntryType::File;
      entry.creationTime = info->CreationTime.QuadPart;
      entry.lastWriteTime = info->LastWriteTime.QuadPart;
      entry.volumeId = volume_;
      entry.fileId = static_cast<std::uint64_t>(info->FileId.QuadPart);
      if (entry.type == EntryType::Link && win32::runningUnderWine())
        wineLinks_.push_back(entry.name);
      return true;
    }
  }

  std::unique_ptr<Folder> openFolder(const Entry& entry) override {
    if (!listing_ || entry.type != EntryType::Directory) return refuse({});
    keepOnlyPending();
    Handle h;
    const Outcome opened = openFolderHandle(handle_.get(), entry.name, h);
    if (!opened.ok()) return refuse(listedFailure(entry, opened));
    return listed(std::move(h), entry);
  }

  std::unique_ptr<Folder> openDetached(const Entry& entry) override {
    if (!listing_ || entry.type != EntryType::Directory) return refuse({});
    // Half the budget at most goes to walks of their own, as on every system.
    if (g_listingHandles.load() >= kWalkHandleBudget / 2)
      return refuse({OpenFailure::Kind::Later, {}});
    keepOnlyPending();
    Handle h;
    const Outcome opened = openFolderHandle(handle_.get(), entry.name, h);
    if (isExhausted(opened.error)) return refuse({OpenFailure::Kind::Later, {}});
    if (!opened.ok()) return refuse(listedFailure(entry, opened));
    // Nothing of a walk is shared between its folders here: a folder opened
    // from this one is already a walk of its own.
    return listed(std::move(h), entry);
  }

  bool canDetach() const override { return listing_; }

  std::unique_ptr<Folder> openFolder(const std::string& name) override {
    if (listing_ ? isWineLink(name) : wineListsAsLink(handle_.get(), name))
      return refuse({OpenFailure::Kind::Link, {}});
    Handle h;
    Identity id;
    const Outcome opened = openFolderHandle(handle_.get(), name, h);
    if (!opened.ok()) return refuse(classify(handle_.get(), name, opened));
    if (Outcome o = identify(h.get(), id); !o.ok()) return refuse(systemFailure(o));
    if (!isPlainFolder(id)) return refuse(notPlain(id));
    if (holdsBase(anchor_, h.get())) return refuse({OpenFailure::Kind::HoldsBase, {}});
    failure_ = {};
    return std::make_unique<Win32Folder>(std::move(h), id, true, anchor_);
  }

  OpenFailure lastOpenFailure() const override { return failure_; }

  void resetAttributes() override {
    // Fails without the right to write attributes: ignored, as the walk goes
    // on and the removal will say what it says.
    (void)setAttributes(handle_.get(), FILE_ATTRIBUTE_ARCHIVE);
  }

  // Opens the file for the deletion that follows, checks it is the entry
  // listed, and resets its attributes through that handle where the listing
  // shows any to reset; deleteFile then uses the same handle. There is an
  // inherent gap here: attributes set after the listing are not reset, and
  // the deletion says what it says.
  void resetFileAttributes(const Entry& entry) override {
    held_.reset();
    heldName_ = entry.name;
    heldOutcome_ = {};
    if (entry.type == EntryType::Link && win32::runningUnderWine()) {
      // Wine would open (and reset) the link's target.
      heldOutcome_ = wineLinkRefused();
      return;
    }
    const ULONG options =
        FILE_OPEN_REPARSE_POINT | (entry.type == EntryType::Link ? 0 : FILE_NON_DIRECTORY_FILE);
    const bool reset = needsReset(entry);
    heldOutcome_ = openRelative(handle_.get(), entry.name,
                                DELETE | FILE_READ_ATTRIBUTES | (reset ? FILE_WRITE_ATTRIBUTES : 0),
                                FILE_OPEN, options, held_);
    if (!heldOutcome_.ok()) {
      // Held open by a program that does not share deletion: the attributes
      // are still reset (writing them needs no sharing), the deletion will
      // fail with this reason.
      Handle attributesOnly;
      if (reset &&
          openRelative(handle_.get(), entry.name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                       FILE_OPEN, options, attributesOnly)
              .ok() &&
          isListed(attributesOnly.get(), entry))
        (void)setAttributes(attributesOnly.get(), FILE_ATTRIBUTE_ARCHIVE);
      return;
    }
    if (!isListed(held_.get(), entry)) {
      // Another file has taken the name since the listing: not judged, not
      // touched.
      held_.reset();
      heldOutcome_ = failure(ERROR_FILE_NOT_FOUND);
      return;
    }
    if (reset) (void)setAttributes(held_.get(), FILE_ATTRIBUTE_ARCHIVE);
  }

  // What the deletion would meet, as far as a look shows: a read-only
  // volume, a link Wine would not delete, then the open the deletion makes
  // first, with the same rights (the access list, another program's handle
  // that does not share deletion), closed again at once.
  Outcome foreseeDelete(const Entry& entry) override {
    if (Outcome volume = foreseeVolume(); !volume.ok()) return volume;
    if (entry.type == EntryType::Link && win32::runningUnderWine()) return wineLinkRefused();
    const ULONG options =
        FILE_OPEN_REPARSE_POINT | (entry.type == EntryType::Link ? 0 : FILE_NON_DIRECTORY_FILE);
    const ACCESS_MASK access =
        DELETE | FILE_READ_ATTRIBUTES | (needsReset(entry) ? FILE_WRITE_ATTRIBUTES : 0);
    Handle h;
    const Outcome opened = openRelative(handle_.get(), entry.name, access, FILE_OPEN, options, h);
    return opened.is(Outcome::Condition::Missing) ? Outcome{} : opened;
  }
  Outcome foreseeRemove(const std::string& name) override {
    if (Outcome volume = foreseeVolume(); !volume.ok()) return volume;
    if (isWineLink(name)) return wineLinkRefused();
    Handle h;
    const Outcome opened = openRelative(handle_.get(), name, DELETE | FILE_READ_ATTRIBUTES,
                                        FILE_OPEN, kFolderOptions, h);
    return opened.is(Outcome::Condition::Missing) ? Outcome{} : opened;
  }
  Outcome foreseeCreate(const std::string&) override { return foreseeVolume(); }

  Outcome deleteFile(const std::string& name) override {
    if (isWineLink(name)) return wineLinkRefused();
    if (name == heldName_ && (held_ || !heldOutcome_.ok())) {
      heldName_.clear();
      if (!held_) return heldOutcome_;
      const Handle h = std::move(held_);
      return deleteThrough(h.get());
    }
    Handle h;
    Outcome outcome = openRelative(handle_.get(), name, DELETE | FILE_READ_ATTRIBUTES, FILE_OPEN,
                                   FILE_OPEN_REPARSE_POINT, h);
    if (!outcome.ok()) return outcome;
    Identity id;
    if (Outcome o = identify(h.get(), id); !o.ok()) return o;
    // A folder is no file (DeleteFileW says the same of it).
    if (isPlainFolder(id)) return failure(ERROR_ACCESS_DENIED);
    if ((id.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && win32::runningUnderWine())
      return wineLinkRefused();
    return deleteThrough(h.get());
  }

  Outcome removeFolder(const std::string& name) override {
    if (isWineLink(name)) return wineLinkRefused();
    Handle h;
    Outcome outcome = openRelative(handle_.get(), name, DELETE | FILE_READ_ATTRIBUTES, FILE_OPEN,
                                   kFolderOptions, h);
    if (!outcome.ok()) return outcome;
    Identity id;
    if (Outcome o = identify(h.get(), id); !o.ok()) return o;
    // Only a folder: a link in its place is no folder to remove.
    if (!isPlainFolder(id)) return failure(ERROR_DIRECTORY);
    return deleteThrough(h.get());  // fails unless empty
  }

  Outcome createFolder(const std::string& name) override {
    Handle h;
    return openRelative(handle_.get(), name, FILE_LIST_DIRECTORY, FILE_CREATE, FILE_DIRECTORY_FILE,
                        h);
  }

 private:
  static constexpr std::size_t kBufferBytes = 64 * 1024;

  // A folder waiting for its subfolder's walk keeps only the entries of its
  // batch not yet given, not the whole batch buffer: a deep walk holds one
  // such folder a level.
  void keepOnlyPending() {
    if (!buffer_ || bufferBytes_ < kBufferBytes) return;
    if (!pending_) {
      buffer_.reset();
      bufferBytes_ = 0;
      return;
    }
    const char* start = reinterpret_cast<const char*>(buffer_.get()) + offset_;
    std::size_t bytes = 0;
    for (const char* at = start;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      if (info->NextEntryOffset == 0) {
        bytes = static_cast<std::size_t>(at - start) + offsetof(FILE_ID_BOTH_DIR_INFO, FileName) +
                info->FileNameLength;
        break;
      }
      at += info->NextEntryOffset;
    }
    const std::size_t words = (bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);
    auto kept = std::make_unique<std::uint64_t[]>(words);
    std::memcpy(kept.get(), start, bytes);
    buffer_ = std::move(kept);
    bufferBytes_ = words * sizeof(std::uint64_t);
    offset_ = 0;
  }

  // The next batch of the listing; false at its end or when listing fails.
  bool fill() {
    if (bufferBytes_ < kBufferBytes) {
      buffer_ = std::make_unique<std::uint64_t[]>(kBufferBytes / sizeof(std::uint64_t));
      bufferBytes_ = kBufferBytes;
    }
    if (!GetFileInformationByHandleEx(handle_.get(), FileIdBothDirectoryInfo, buffer_.get(),
                                      kBufferBytes)) {
      // Anything but the end: the rest of the listing was never seen.
      if (const DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES)
        listingFailure_ = failure(error);
      ended_ = true;
      buffer_.reset();
      bufferBytes_ = 0;
      return false;
    }
    offset_ = 0;
    pending_ = true;
    return true;
  }

  std::unique_ptr<Folder> refuse(OpenFailure failure) {
    failure_ = std::move(failure);
    return nullptr;
  }

  // A volume mounted read-only refuses every change in it. Asked once.
  Outcome foreseeVolume() {
    if (!volumeAsked_) {
      volumeAsked_ = true;
      DWORD flags = 0;
      if (GetVolumeInformationByHandleW(handle_.get(), nullptr, 0, nullptr, nullptr, &flags,
                                        nullptr, 0) &&
          (flags & FILE_READ_ONLY_VOLUME) != 0)
        readOnlyVolume_ = true;
    }
    return readOnlyVolume_ ? failure(ERROR_WRITE_PROTECT) : Outcome{};
  }

  // Why a listed subfolder would not open: gone, or something else in its
  // place now, or the system's refusal.
  OpenFailure listedFailure(const Entry& entry, const Outcome& opened) const {
    OpenFailure failure = classify(handle_.get(), entry.name, opened);
    if (failure.kind == OpenFailure::Kind::Link || failure.kind == OpenFailure::Kind::NotAFolder)
      failure.kind = OpenFailure::Kind::Changed;
    return failure;
  }

  // The opened subfolder, if it is still the one listed: a folder swapped
  // meanwhile for a link or another folder is not walked.
  std::unique_ptr<Folder> listed(Handle h, const Entry& entry) {
    Identity id;
    if (Outcome o = identify(h.get(), id); !o.ok()) return refuse(systemFailure(o));
    if (!isPlainFolder(id) || id.volume != entry.volumeId ||
        (entry.fileId != 0 && id.fileId != entry.fileId))
      return refuse({OpenFailure::Kind::Changed, {}});
    if (holdsBase(anchor_, h.get())) return refuse({OpenFailure::Kind::HoldsBase, {}});
    failure_ = {};
    return std::make_unique<Win32Folder>(std::move(h), id, true, anchor_);
  }

  // Opened relative to this folder, with reparse points not followed, what
  // the name gives is in this folder, on its volume: the file id tells.
  bool isListed(HANDLE h, const Entry& entry) const {
    if (entry.fileId == 0) return true;
    if (std::uint64_t fileId = 0; fileIdOf(h, fileId)) return fileId == entry.fileId;
    Identity id;
    if (!identify(h, id).ok()) return false;
    return entry.fileId == 0 || (id.fileId == entry.fileId && id.volume == entry.volumeId);
  }

  bool isWineLink(const std::string& name) const {
    return std::find(wineLinks_.begin(), wineLinks_.end(), name) != wineLinks_.end();
  }

  Handle handle_;
  std::uint64_t volume_;
  bool listing_;
  std::shared_ptr<const Anchor> anchor_;  // null: no check (the base's path was not had)
  bool left_ = false;
  bool ended_ = false;
  Outcome listingFailure_;
  std::unique_ptr<std::uint64_t[]> buffer_;  // aligned for the listing's records
  std::size_t bufferBytes_ = 0;
  std::size_t offset_ = 0;
  bool pending_ = false;
  // The file resetFileAttributes opened for the deleteFile that follows.
  Handle held_;
  std::string heldName_;
  Outcome heldOutcome_;
  // Under Wine: the names this listing marked as reparse points.
  std::vector<std::string> wineLinks_;
  OpenFailure failure_;
  bool volumeAsked_ = false;
  bool readOnlyVolume_ = false;
};

class Win32FileSystem : public FileSystem {
 public:
  std::unique_ptr<Folder> openPath(const std::string& base,
                                   const std::vector<std::string>& below) override {
    failure_ = {};
    if (holdsNul(base)) return refuse({OpenFailure::Kind::System, nulRefused()});
    // The base is resolved as the system resolves any path (links followed).
    const std::wstring path = win32::extendedPath(base.empty() ? std::string(".") : base);
    const HANDLE opened = CreateFileW(path.c_str(), kListAccess, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return refuse(systemFailure(failure(GetLastError())));
    Handle h(opened);
    Identity id;
    if (Outcome o = identify(h.get(), id); !o.ok()) return refuse(systemFailure(o));
    if ((id.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return refuse({OpenFailure::Kind::NotAFolder, {}});
    auto anchor = anchorOf(h.get());
    for (const std::string& name : below) {
      if (wineListsAsLink(h.get(), name)) return refuse({OpenFailure::Kind::Link, {}});
      Handle child;
      const Outcome step =
          openRelative(h.get(), name, kListAccess, FILE_OPEN, kFolderOptions, child);
      if (!step.ok()) return refuse(classify(h.get(), name, step));
      if (Outcome o = identify(child.get(), id); !o.ok()) return refuse(systemFailure(o));
      if (!isPlainFolder(id)) return refuse(notPlain(id));
      if (holdsBase(anchor, child.get())) return refuse({OpenFailure::Kind::HoldsBase, {}});
      h = std::move(child);
    }
    return std::make_unique<Win32Folder>(std::move(h), id, false, std::move(anchor));
  }

  OpenFailure lastOpenFailure() const override { return failure_; }

  unsigned walkThreads(const std::string& path) const override {
    const unsigned cores = FileSystem::walkThreads(path);
    // Wine's server takes the file calls one at a time: there one worker
    // cleans about as fast as fifteen (20,000 files in the window: 7.0 s
    // against 5.6 to 6.6 s), and its lines reach the log within 0.3 s, where
    // workers ahead of the log's walk order leave some 5 s behind (Wine's
    // edit control takes fewer lines a second than they delete, and a line
    // deleted far ahead waits for every folder before it, bound or none).
    if (win32::runningUnderWine()) return 1;
    // On a share each call waits for its answer over the network, and the
    // wait, not the cores, bounds a walk: many calls in flight.
    if (onShare(path)) return kShareThreads;
    // On a local disk the cores, also on one with a seek penalty, as on
    // Linux, where more workers won cold and warm on a disk that says it
    // spins.
    return cores;
  }

 private:
  static constexpr unsigned kShareThreads = 64;

  // Whether path lies on a network drive or a UNC share.
  static bool onShare(const std::string& path) {
    const std::wstring full = win32::extendedPath(path.empty() ? std::string(".") : path);
    wchar_t mount[MAX_PATH + 1] = {};
    if (!GetVolumePathNameW(full.c_str(), mount, MAX_PATH)) return false;
    // GetDriveTypeW takes "C:\" or "\\server\share\", not their "\\?\" forms.
    std::wstring root = mount;
    if (root.rfind(LR"(\\?\UNC\)", 0) == 0)
      root = LR"(\\)" + root.substr(8);
    else if (root.rfind(LR"(\\?\)", 0) == 0)
      root.erase(0, 4);
    return GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
  }

  std::unique_ptr<Folder> refuse(OpenFailure failure) {
    failure_ = std::move(failure);
    return nullptr;
  }

  OpenFailure failure_;
};

}  // namespace

std::unique_ptr<FileSystem> makeSystemFileSystem() {
  return std::make_unique<Win32FileSystem>();
}

}  // namespace fsys
