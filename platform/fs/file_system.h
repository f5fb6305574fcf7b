#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/time/file_time.h"

// The file system as the purge walks it: folders are held open by handle, and
// every operation on an entry goes through the handle of the folder that lists
// it, so a folder swapped for a link during a walk cannot redirect anything.
// Full paths exist only for the log.
namespace fsys {

// Attribute bits of an entry, with the values the Windows file system uses.
enum : std::uint32_t {
  kAttrReadOnly = 0x1,
  kAttrHidden = 0x2,
  kAttrSystem = 0x4,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kAttrReparsePoint = 0x400,
};

// What a call did. error is 0 on success, else the system's error number, and
// reason its text in UTF-8.
struct Outcome {
  // What a failure means where the purge must tell them apart, as the back
  // end reads its system's error.
  enum class Condition {
    Other,
    Missing,   // nothing of that name (any more)
    Exists,    // a creation found the name taken
    NotEmpty,  // a folder removal found entries left
  };
  int error = 0;
  std::string reason;
  Condition condition = Condition::Other;
  bool ok() const { return error == 0; }
  bool is(Condition c) const { return error != 0 && condition == c; }
};

enum class EntryType {
  File,
  Directory,
  // A symbolic link, junction or other reparse point: never descended into,
  // even where it carries the directory attribute.
  Link,
  // A device, pipe or socket: judged and deleted like a file.
  Other,
  // Listed, but the system would not say what it is (its status failed): only
  // the name and failure are filled. It stays where it is.
  Unexamined,
};

struct Entry {
  // The name as the system gives it: bytes on POSIX, UTF-8 on Windows.
  std::string name;
  EntryType type = EntryType::File;
  std::uint32_t attributes = 0;
  // The creation time is the birth time where the file system records one;
  // otherwise the POSIX back end gives the status-change time, which is never
  // older than the real creation.
  FileTime creationTime = 0;
  FileTime lastWriteTime = 0;
  // Identity of what was listed, so that opening it can check it is still the
  // same object.
  std::uint64_t volumeId = 0;
  std::uint64_t fileId = 0;
  // Unexamined: why.
  Outcome failure;
};

// Why an open gave null.
struct OpenFailure {
  enum class Kind {
    None,
    Missing,     // nothing of that name (any more)
    Link,        // a link, never followed
    NotAFolder,  // a file or other object
    Changed,     // no longer the folder that was listed (swapped, mounted over)
    System,      // the system refused: its error in `system`
    Later,       // openDetached only: no handle to spare now
    // The running user owns it but may not list it as it is: openGranting
    // would make it listable; `system.reason` says how ("0300 → 0700").
    NeedsAccess,
    // The base directory itself or a folder above it, reached again (a bind
    // mount of one, say): walking it would reach beside and above the base.
    HoldsBase,
    // A dry run's: refused by a folder on the way that the clean would have
    // opened up by then, so what it holds cannot be foretold.
    Unforeseen,
  };
  Kind kind = Kind::None;
  Outcome system;
};

// An open folder. A Folder opened from another must be destroyed before it.
//
// Threads: a Folder may be used from any thread, one thread at a time (hand it
// over with the usual synchronisation). The folders opened through openFolder
// form one walk and share its state: use them all from the same thread. A
// folder from openDetached starts a walk of its own and may go to another
// thread than the folder it was opened from.
class Folder {
 public:
  virtual ~Folder() = default;

  // The next entry in the order the system lists them. "." and ".." and entries
  // on another file system (mount points) are never given. False at the end of
  // the listing, or when listing fails: then listingFailure() says why.
  virtual bool next(Entry& entry) = 0;

  // Why the listing ended before its end (ok when it did not): the entries
  // after that point were never seen.
  virtual Outcome listingFailure() const { return {}; }

  // How many entries next() has passed over in silence that stay where they
  // are (mount points): a folder holding any is not empty, whatever its other
  // entries do.
  virtual std::size_t passedOver() const { return 0; }

  // Whether this folder still lies below the base directory its walk started
  // from (the one openPath was given): false, for good, once it or a folder
  // between it and the base has been moved elsewhere. Told by the handle, not
  // by a path; cheap while nothing moves, so that it may be asked before every
  // change.
  virtual bool inTree() { return true; }

  // Opens a subfolder that next() gave, through this folder's handle, for
  // walking. Null when it cannot be opened, or when what is there now is not the
  // folder that was listed (a link, another object, another file system).
  // Changes nothing: a folder only its owner's grant would open fails with
  // NeedsAccess.
  virtual std::unique_ptr<Folder> openFolder(const Entry& entry) = 0;

  // Opens the subfolder of that name without following a link (the first
  // folder of a walk: the file system it lies on bounds the walk). Null when
  // it cannot be opened or is a link. Changes nothing, as openFolder(entry).
  virtual std::unique_ptr<Folder> openFolder(const std::string& name) = 0;

  // As openFolder, after a NeedsAccess failure: gives the running user's own
  // folder what listing it needs (owner read, write and search), then opens it.
  virtual std::unique_ptr<Folder> openGranting(const Entry& entry) { return openFolder(entry); }
  virtual std::unique_ptr<Folder> openGranting(const std::string& name) { return openFolder(name); }

  // As openFolder(entry), but the result shares no state with this folder's
  // walk (the file system it stays on and the handle budget excepted), so
  // that another thread may walk it while this one goes on. It must still be
  // destroyed before this folder. Null as openFolder, and also (kind Later)
  // when no handle can be spared now: then walk it with openFolder.
  virtual std::unique_ptr<Folder> openDetached(const Entry& entry) {
    (void)entry;
    return nullptr;
  }
  // Whether openDetached is there. Without it a clean walks each top folder
  // on one thread.
  virtual bool canDetach() const { return false; }

  // Why the last openFolder or openDetached call gave null.
  virtual OpenFailure lastOpenFailure() const { return {OpenFailure::Kind::System, {}}; }

  // Makes this folder's contents removable: clears read-only, hidden and
  // system on Windows; on POSIX adds owner read, write and search permission
  // when the running user owns the folder. Through the handle; failures are
  // ignored.
  virtual void resetAttributes() = 0;
  // What resetAttributes would change that listing or deleting needs, as a
  // short text ("0500 → 0700"); empty when nothing.
  virtual std::string pendingAccessChange() const { return {}; }

  // Whether next() can examine every entry as the folder is now: false for a
  // folder that lists its names but lets them be examined only after the
  // change pendingAccessChange names (an own folder without search
  // permission).
  virtual bool examinableAsItIs() const { return true; }

  // Makes a file deletable, as far as the system needs it (nothing on POSIX).
  virtual void resetFileAttributes(const Entry& entry) = 0;

  // What the system would answer, as far as it can tell beforehand without
  // changing anything, to deleting a listed entry, removing the empty
  // subfolder of that name, or creating it: the refusal it can see coming
  // (no permission, a read-only volume, a protected file or folder; for a
  // creation also a name taken), judged as after the resets the clean makes
  // first; success where it sees none or cannot tell.
  virtual Outcome foreseeDelete(const Entry& entry) {
    (void)entry;
    return {};
  }
  virtual Outcome foreseeRemove(const std::string& name) {
    (void)name;
    return {};
  }
  virtual Outcome foreseeCreate(const std::string& name) {
    (void)name;
    return {};
  }

  // Deletes a file (or a link, as itself) of this folder.
  virtual Outcome deleteFile(const std::string& name) = 0;
  // Removes an empty subfolder of this folder.
  virtual Outcome removeFolder(const std::string& name) = 0;
  // Creates one subfolder of this folder with default permissions.
  virtual Outcome createFolder(const std::string& name) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens the folder `base` resolved as the system usually does (links in it
  // are followed), then each of `below` in turn without following a link.
  // Components must be plain names (no ".", "..", empty or delimiter). A
  // path or name that holds a NUL is refused (kNulReason) by every call. The
  // result serves openFolder(name), deleteFile, removeFolder and createFolder;
  // it lists nothing. Null when any step fails.
  virtual std::unique_ptr<Folder> openPath(const std::string& base,
                                           const std::vector<std::string>& below) = 0;

  // Why the last openPath call gave null. Used from one thread at a time.
  virtual OpenFailure lastOpenFailure() const { return {OpenFailure::Kind::System, {}}; }

  // How many threads may walk below path at once with profit: the cores on a
  // local disk, more where the back end knows each call waits on a network.
  virtual unsigned walkThreads(const std::string& path) const {
    (void)path;
    return std::max(1u, std::thread::hardware_concurrency());
  }
};

// The system's file system, from the back end.
std::unique_ptr<FileSystem> makeSystemFileSystem();

}  // namespace fsys
