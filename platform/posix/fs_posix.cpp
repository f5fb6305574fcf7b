// The file system by directory handle: openat with O_NOFOLLOW | O_DIRECTORY,
// fdopendir, one statx per entry, unlinkat. Names are passed through as bytes.
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <pthread.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/fs/file_system.h"
#include "platform/fs/path.h"
#include "platform/text/text.h"

namespace fsys {
namespace {

// The most listing handles all walks of the process hold at once; a walk that
// goes deeper parks its own shallowest folders (see PosixFolder::park). A
// quarter of the open-file limit, so that deep trees leave the rest of the
// program its handles. Read again whenever a walk starts.
int walkHandleBudget() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 256;
  const auto quarter = static_cast<long long>(limit.rlim_cur / 4);
  return static_cast<int>(std::clamp(quarter, 2LL, 256LL));
}

std::atomic<int> g_budget{64};
std::atomic<int> g_listingHandles{0};  // held by every walk, all threads

std::string errorText(int error) {
  char buffer[256];
  // The GNU strerror_r may return a static text instead of filling buffer.
  const char* message = strerror_r(error, buffer, sizeof buffer);
  return text::displayName(message);
}

Outcome outcomeOf(int rc) {
  if (rc == 0) return {};
  const int error = errno;
  Outcome::Condition condition = Outcome::Condition::Other;
  if (error == ENOENT) condition = Outcome::Condition::Missing;
  if (error == EEXIST) condition = Outcome::Condition::Exists;
  if (error == ENOTEMPTY) condition = Outcome::Condition::NotEmpty;
  return {error, errorText(error), condition};
}

Outcome nulRefused() {
  return {EINVAL, std::string(kNulReason)};
}

Outcome refusal(int error) {
  return {error, errorText(error)};
}

// Opens a folder for listing without touching its access time where the
// system allows it (the owner, or a process that may act as any owner);
// otherwise as usual.
int openFolderAt(int dirFd, const char* name, int flags) {
  const int fd = openat(dirFd, name, flags | O_NOATIME);
  if (fd >= 0 || errno != EPERM) return fd;
  return openat(dirFd, name, flags);
}

// Whether the process may act as the owner of any file (the sticky-folder
// rule does not bind it).
bool mayActAsAnyOwner() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return geteuid() == 0;
  return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// The flags by which the kernel refuses changes whatever the permissions: an
// immutable folder lets nothing in it change, an append-only one lets
// nothing in it go, and neither kind of file or folder may go itself.
struct Protection {
  bool immutable = false;
  bool appendOnly = false;
  bool any() const { return immutable || appendOnly; }
};

constexpr std::uint64_t kProtectionFlags = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;

bool reportsProtection(const struct statx& st) {
  return (st.stx_attributes_mask & kProtectionFlags) == kProtectionFlags;
}

// From statx where the file system reports the flags there; else from the
// flags ioctl on fd (-1: none to ask, nothing known).
Protection protectionOf(const struct statx& st, int fd) {
  if (reportsProtection(st))
    return {(st.stx_attributes & STATX_ATTR_IMMUTABLE) != 0,
            (st.stx_attributes & STATX_ATTR_APPEND) != 0};
  int flags = 0;
  if (fd < 0 || ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return {};
  return {(flags & FS_IMMUTABLE_FL) != 0, (flags & FS_APPEND_FL) != 0};
}

// Deleting needs write and search permission on the folder, listing it read
// permission, nothing on the file itself. Only the owner may grant them.
constexpr mode_t kOwnerNeeds = S_IRUSR | S_IWUSR | S_IXUSR;

// "0300 → 0700": what giving the owner what the purge needs changes.
std::string accessChangeText(mode_t mode) {
  char text[32];
  std::snprintf(text, sizeof text, "%04o → %04o", static_cast<unsigned>(mode & 07777),
                static_cast<unsigned>((mode & 07777) | kOwnerNeeds));
  return text;
}

FileTime toFileTime(const statx_timestamp& t) {
  // Saturates: a time out of the file-time range still fails to encode later,
  // as a date outside years 1 to 9999 should.
  constexpr std::int64_t kMaxSeconds = INT64_MAX / kFileTimeTicksPerSecond - 1;
  const std::int64_t seconds = t.tv_sec;
  if (seconds > kMaxSeconds - kFileTimeUnixEpochSeconds) return INT64_MAX;
  if (seconds < -kMaxSeconds - kFileTimeUnixEpochSeconds) return INT64_MIN;
  return (seconds + kFileTimeUnixEpochSeconds) * kFileTimeTicksPerSecond + t.tv_nsec / 100;
}

constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_MTIME |
                                STATX_CTIME | STATX_BTIME | STATX_MNT_ID;

std::uint64_t volumeOf(const struct statx& st) {
  return makedev(st.stx_dev_major, st.stx_dev_minor);
}

// The mount a walk stays on: its mount id where the kernel gives one (bind
// mounts of the same file system share the device number), and its device.
struct Mount {
  std::uint64_t device = 0;
  std::uint64_t mountId = 0;
  bool hasMountId = false;

  static Mount of(const struct statx& st) {
    return {volumeOf(st), st.stx_mnt_id, (st.stx_mask & STATX_MNT_ID) != 0};
  }
  bool holds(const struct statx& st) const {
    if (volumeOf(st) != device) return false;
    return !hasMountId || (st.stx_mask & STATX_MNT_ID) == 0 || st.stx_mnt_id == mountId;
  }
};

// Moves of the folders the walks hold, as the kernel reports them: every
// folder from the base directory down to the one a walk lists is watched for
// being moved itself (IN_MOVE_SELF), so that a folder climbs its ".." chain to
// the base again only after a move somewhere; while nothing moves a check is
// one ioctl. The kernel queues the event before rename() returns. Each thread
// polls a watch of its own: threads sharing one contend for it at every
// deletion.
class MoveWatch {
 public:
  static const std::shared_ptr<MoveWatch>& ofThisThread() {
    // A forked child shares its parent's instances, whose signals go to the
    // parent's threads: it makes its own.
    static const bool counted = pthread_atfork(nullptr, nullptr, [] { ++t_forks; }) == 0;
    thread_local std::shared_ptr<MoveWatch> watch;
    if (!watch || (counted && watch->forks_ != t_forks)) watch = std::make_shared<MoveWatch>();
    return watch;
  }

  MoveWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), signalled_(signalWhenQueued(fd_)) {}
  ~MoveWatch() {
    if (fd_ >= 0) close(fd_);
  }
  MoveWatch(const MoveWatch&) = delete;
  MoveWatch& operator=(const MoveWatch&) = delete;

  // Watches the folder behind fd; false when the kernel would not (no
  // instance, the user's watches used up).
  bool add(int fd, std::vector<int>& watches) {
    if (fd_ < 0) return false;
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    std::lock_guard lock(mutex_);
    const int wd = inotify_add_watch(fd_, name, IN_MOVE_SELF | IN_ONLYDIR);
    if (wd < 0) return false;
    ++uses_[wd];
    watches.push_back(wd);
    return true;
  }

  // From any thread.
  void remove(const std::vector<int>& watches) {
    std::lock_guard lock(mutex_);
    for (const int wd : watches) {
      const auto at = uses_.find(wd);
      if (at == uses_.end() || --at->second > 0) continue;
      uses_.erase(at);
      (void)inotify_rm_watch(fd_, wd);
    }
  }

  // How many moves it has seen so far, the ones queued now included. From
  // its own thread.
  std::uint64_t moves() {
    if (signalled_) {
      // The kernel signals this thread as it queues an event, before the
      // call that caused it returns: nothing to ask while nothing came.
      if (t_queued == 0) return moves_;
      t_queued = 0;  // before reading: an event meanwhile signals again
      drain();
      return moves_;
    }
    int queued = 0;
    if (fd_ >= 0 && ioctl(fd_, FIONREAD, &queued) == 0 && queued > 0) drain();
    return moves_;
  }

 private:
  // A real-time signal for the thread that owns an instance, sent as the
  // kernel queues an event: a check is then a look at a flag, not a call.
  // When the user's queue of pending signals is full, the kernel sends
  // SIGIO to that thread instead (whose default ends the process): it is
  // taken the same way. Not where either signal is someone else's, blocked
  // here, or under ThreadSanitizer (which holds signals back): then each
  // check asks.
  static inline thread_local volatile sig_atomic_t t_queued = 0;
  // Forks so far; the child's one thread counts its own.
  static inline thread_local unsigned t_forks = 0;

  static void onQueued(int) { t_queued = 1; }

  static bool signalWhenQueued(int fd) {
#if defined(__SANITIZE_THREAD__)
    (void)fd;
    return false;
#else
    if (fd < 0) return false;
    const int signal = SIGRTMAX - 3;
    static const bool ours = [signal] {
      struct sigaction rt {};
      struct sigaction io {};
      // SIGIO ignored as the process was started is no one's.
      if (sigaction(signal, nullptr, &rt) != 0 || rt.sa_handler != SIG_DFL ||
          sigaction(SIGIO, nullptr, &io) != 0 ||
          (io.sa_handler != SIG_DFL && io.sa_handler != SIG_IGN) || (io.sa_flags & SA_SIGINFO) != 0)
        return false;
      struct sigaction action {};
      action.sa_handler = onQueued;
      action.sa_flags = SA_RESTART;
      sigemptyset(&action.sa_mask);
      if (sigaction(SIGIO, &action, nullptr) != 0) return false;
      if (sigaction(signal, &action, nullptr) == 0) return true;
      (void)sigaction(SIGIO, &io, nullptr);
      return false;
    }();
    sigset_t blocked;
    if (!ours || pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0 ||
        sigismember(&blocked, signal) == 1 || sigismember(&blocked, SIGIO) == 1)
      return false;
    f_owner_ex owner{F_OWNER_TID, static_cast<pid_t>(syscall(SYS_gettid))};
    const int flags = fcntl(fd, F_GETFL);
    return fcntl(fd, F_SETSIG, signal) == 0 && fcntl(fd, F_SETOWN_EX, &owner) == 0 && flags >= 0 &&
           fcntl(fd, F_SETFL, flags | O_ASYNC) == 0;
#endif
  }

  void drain() {
    std::lock_guard lock(mutex_);
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got <= 0) return;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // A lost event may have been a move.
        if ((event->mask & (IN_MOVE_SELF | IN_Q_OVERFLOW)) != 0) ++moves_;
        // The kernel dropped the watch (its folder was deleted).
        if ((event->mask & IN_IGNORED) != 0) uses_.erase(event->wd);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  const unsigned forks_ = t_forks;
  const int fd_;
  const bool signalled_;
  std::mutex mutex_;
  std::unordered_map<int, int> uses_;  // watch → folders holding it
  std::uint64_t moves_ = 0;            // its own thread's
};

struct Identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOf(int fd, const char* name = "") {
  struct stat st {};
  const int flags = name[0] == '\0' ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
  if (fstatat(fd, name, &st, flags) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

// Calls f with the identity and a handle of the folder fd and of each folder
// above it by its ".." chain, up to the root, until f returns true. False
// when a step failed.
template <typename F>
bool climb(int fd, F f) {
  std::optional<Identity> at = identityOf(fd);
  int up = -1;
  bool ok = at.has_value();
  while (at && !f(*at, up >= 0 ? up : fd)) {
    const int next = openat(up >= 0 ? up : fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (up >= 0) close(up);
    up = next;
    const std::optional<Identity> parent = up >= 0 ? identityOf(up) : std::nullopt;
    ok = parent.has_value();
    if (parent == at) break;  // the root
    at = parent;
  }
  if (up >= 0) close(up);
  return ok;
}

// Whether the folder fd, just opened from parent, is still in it. A folder
// that may not be searched cannot be asked for its ".." (its owner's grant
// may follow): it is taken as where it was opened an instant before.
bool inFolder(int fd, const Identity& parent) {
  const std::optional<Identity> up = identityOf(fd, "..");
  return up ? *up == parent : errno == EACCES;
}

// The base directory of the walks that begin at an openPath, and the folders
// above it up to the root: no folder of a walk may be one of them.
struct Anchor {
  Identity base;
  std::vector<Identity> baseAndAbove;

  bool holdsBase(const Identity& id) const {
    return std::find(baseAndAbove.begin(), baseAndAbove.end(), id) != baseAndAbove.end();
  }

  // Whether the folder fd still lies below the base: its ".." chain reaches
  // the base before the root.
  bool below(int fd) const {
    bool found = false;
    climb(fd, [&](const Identity& at, int) { return found = at == base; });
    return found;
  }
};

class PosixFolder;

// What the folders of one walk share: the mount it stays on and the folders
// that hold a listing handle now, shallowest first. One thread per walk.
struct Walk {
  Mount mount;
  std::vector<PosixFolder*> open;
};

OpenFailure systemFailure(int error) {
  if (error == ENOENT) return {OpenFailure::Kind::Missing, {error, errorText(error)}};
  return {OpenFailure::Kind::System, {error, errorText(error)}};
}

// What stands at name in the folder dirFd, for a folder that would not open.
OpenFailure classify(int dirFd, const char* name, int error) {
  if (error == ELOOP || error == ENOTDIR) {
    struct stat st {};
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode)) return {OpenFailure::Kind::Link, {}};
      if (!S_ISDIR(st.st_mode)) return {OpenFailure::Kind::NotAFolder, {}};
    }
  }
  return systemFailure(error);
}

class PosixFolder : public Folder {
 public:
  // Takes ownership of fd. walk is null for a folder opened only for the *at
  // operations (openPath). The folder is in the tree as of `verified` moves of
  // `watch` when `watched` says it and every folder up to the base are
  // watched there (`watches` its own); otherwise each check climbs. A folder
  // without a watch watches its chain at its first check.
  PosixFolder(int fd, const struct statx& self, std::shared_ptr<Walk> walk, PosixFolder* parent,
              int depth, std::shared_ptr<const Anchor> anchor, std::shared_ptr<MoveWatch> watch,
              std::vector<int> watches, bool watched, std::uint64_t verified)
      : fd_(fd),
        device_(volumeOf(self)),
        inode_(self.stx_ino),
        uid_(self.stx_uid),
        mode_(self.stx_mode),
        walk_(std::move(walk)),
        parent_(parent),
        depth_(depth),
        anchor_(std::move(anchor)),
        watch_(std::move(watch)),
        watches_(std::move(watches)),
        watched_(watched),
        verified_(verified) {
    if (walk_) enterOpen();
  }

  ~PosixFolder() override {
    // A parked parent takes its handle back from ours before we close it.
    if (parent_ != nullptr && parent_->parked_) parent_->resumeFrom(fd_);
    leaveOpen();
    closeHandle();
    if (watch_) watch_->remove(watches_);
  }

  bool inTree() override {
    if (left_) return false;
    // A lost handle fails every call by itself.
    if (fd_ < 0 || !anchor_) return true;
    const std::shared_ptr<MoveWatch>& mine = MoveWatch::ofThisThread();
    if (watch_ != mine && !watchChain(mine)) {
      if (unsearchable()) return true;
      left_ = true;
      return false;
    }
    const std::uint64_t moves = watch_->moves();
    if (watched_ && moves == verified_) return true;
    if (!anchor_->below(fd_)) {
      if (unsearchable()) return true;
      left_ = true;
      return false;
    }
    verified_ = moves;
    return true;
  }

  PosixFolder(const PosixFolder&) = delete;
  PosixFolder& operator=(const PosixFolder&) = delete;

  bool next(Entry& entry) override {
    if (!walk_ || fd_ < 0) return false;
    // The name is copied only once it is given out: a listing is mostly files.
    while (const char* name = nextName()) {
      struct statx st;  // filled whole by the kernel
      if (statx(fd_, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &st) != 0) {
        const int error = errno;
        if (error == ENOENT) continue;  // gone since it was listed
        entry.name = name;
        entry.type = EntryType::Unexamined;
        entry.attributes = 0;
        entry.failure = {error, errorText(error)};
        return true;
      }
      // A mount point is left alone, unless it is the base directory or a
      // folder above it again (a bind mount): opening it says so.
      if (!walk_->mount.holds(st) &&
          !(anchor_ && anchor_->holdsBase(Identity{volumeOf(st), st.stx_ino}))) {
        ++passedOver_;
        continue;
      }
      fill(entry, name, st);
      return true;
    }
    return false;
  }

  std::size_t passedOver() const override { return passedOver_; }
  Outcome listingFailure() const override { return listingFailure_; }

  std::unique_ptr<Folder> openFolder(const Entry& entry) override {
    return openListedFolder(entry, false);
  }
  std::unique_ptr<Folder> openGranting(const Entry& entry) override {
    return openListedFolder(entry, true);
  }

  std::unique_ptr<Folder> openListedFolder(const Entry& entry, bool grant) {
    if (!walk_ || fd_ < 0 || entry.type != EntryType::Directory) return refuse({});
    if (holdsBase(entry)) return refuse({OpenFailure::Kind::HoldsBase, {}});
    if (g_listingHandles.load() >= g_budget.load()) parkShallowest();
    int fd = openListed(entry, grant);
    while (fd < 0 && (errno == EMFILE || errno == ENFILE) && parkShallowest())
      fd = openListed(entry, grant);
    if (fd < 0 && errno == EACCES && !grant) {
      if (auto change = ownAccessChange(entry.name.c_str(), &entry))
        return refuse({OpenFailure::Kind::NeedsAccess, {EACCES, std::move(*change)}});
    }
    if (fd < 0) return refuse(openError(entry.name.c_str(), errno, true));
    struct statx st {};
    if (!isListed(fd, entry, st)) return refuse({OpenFailure::Kind::Changed, {}});
    return below(fd, st, walk_, this, depth_ + 1);
  }

  std::unique_ptr<Folder> openDetached(const Entry& entry) override {
    if (!walk_ || fd_ < 0 || entry.type != EntryType::Directory) return refuse({});
    if (holdsBase(entry)) return refuse({OpenFailure::Kind::HoldsBase, {}});
    // Half the budget at most goes to walks of their own, so that every walk
    // keeps room to descend.
    if (g_listingHandles.load() >= g_budget.load() / 2)
      return refuse({OpenFailure::Kind::Later, {}});
    // One that needs its owner's grant is walked here, by the plain path.
    const int fd = openListing(entry.name.c_str());
    if (fd < 0 && (errno == EMFILE || errno == ENFILE || errno == EACCES))
      return refuse({OpenFailure::Kind::Later, {}});
    if (fd < 0) return refuse(openError(entry.name.c_str(), errno, true));
    struct statx st {};
    if (!isListed(fd, entry, st)) return refuse({OpenFailure::Kind::Changed, {}});
    auto walk = std::make_shared<Walk>();
    walk->mount = walk_->mount;
    return below(fd, st, std::move(walk), nullptr, 0);
  }

  std::unique_ptr<Folder> openFolder(const std::string& name) override {
    return openNamed(name, false);
  }
  std::unique_ptr<Folder> openGranting(const std::string& name) override {
    return openNamed(name, true);
  }

  std::unique_ptr<Folder> openNamed(const std::string& name, bool grant) {
    if (fd_ < 0) return refuse({});
    if (holdsNul(name)) return refuse({OpenFailure::Kind::System, nulRefused()});
    int fd = openListing(name.c_str());
    if (fd < 0 && errno == EACCES) {
      if (grant) {
        fd = openOwnUnreadable(name.c_str(), nullptr);
      } else if (auto change = ownAccessChange(name.c_str(), nullptr)) {
        return refuse({OpenFailure::Kind::NeedsAccess, {EACCES, std::move(*change)}});
      }
    }
    if (fd < 0) return refuse(openError(name.c_str(), errno, false));
    struct statx st {};
    if (statx(fd, "", AT_EMPTY_PATH, kStatxMask, &st) != 0 || !S_ISDIR(st.stx_mode)) {
      close(fd);
      return refuse({OpenFailure::Kind::NotAFolder, {}});
    }
    g_budget = walkHandleBudget();
    auto walk = std::make_shared<Walk>();
    walk->mount = Mount::of(st);
    return below(fd, st, std::move(walk), nullptr, 0);
  }

  OpenFailure lastOpenFailure() const override { return failure_; }
  bool canDetach() const override { return walk_ != nullptr; }

  void resetAttributes() override {
    // Only through the handle.
    if (fd_ < 0 || uid_ != geteuid() || (mode_ & kOwnerNeeds) == kOwnerNeeds) return;
    if (fchmod(fd_, (mode_ & 07777) | kOwnerNeeds) == 0) mode_ |= kOwnerNeeds;
  }
  std::string pendingAccessChange() const override {
    if (fd_ < 0 || uid_ != geteuid() || (mode_ & kOwnerNeeds) == kOwnerNeeds) return {};
    return accessChangeText(mode_);
  }

  bool examinableAsItIs() const override {
    return pendingAccessChange().empty() || faccessat(fd_, ".", X_OK, AT_EACCESS) == 0;
  }

  void resetFileAttributes(const Entry&) override {}

  Outcome foreseeDelete(const Entry& entry) override { return foreseeUnlink(entry.name); }
  Outcome foreseeRemove(const std::string& name) override { return foreseeUnlink(name); }
  // In the kernel's order: the name looked up (search permission), taken,
  // then the folder's part.
  Outcome foreseeCreate(const std::string& name) override {
    if (holdsNul(name)) return nulRefused();
    if (fd_ < 0) return {};
    struct statx st {};
    if (statx(fd_, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &st) == 0) {
      errno = EEXIST;
      return outcomeOf(-1);
    }
    if (errno != ENOENT) return refusal(errno);
    return foreseeWrite();
  }

  Outcome deleteFile(const std::string& name) override {
    if (holdsNul(name)) return nulRefused();
    return outcomeOf(fd_ < 0 ? lostHandle() : unlinkat(fd_, name.c_str(), 0));
  }
  Outcome removeFolder(const std::string& name) override {
    if (holdsNul(name)) return nulRefused();
    Outcome outcome = outcomeOf(fd_ < 0 ? lostHandle() : unlinkat(fd_, name.c_str(), AT_REMOVEDIR));
    // Some file systems say a folder with entries "exists".
    if (outcome.error == EEXIST) outcome.condition = Outcome::Condition::NotEmpty;
    return outcome;
  }
  Outcome createFolder(const std::string& name) override {
    if (holdsNul(name)) return nulRefused();
    return outcomeOf(fd_ < 0 ? lostHandle() : mkdirat(fd_, name.c_str(), 0777));
  }

 private:
  // The folder fd, opened from this one, as a folder of walk: watched for
  // moves from now on, and refused when it is the base or above it, or no
  // longer in this folder (moved before its watch was set).
  std::unique_ptr<Folder> below(int fd, const struct statx& st, std::shared_ptr<Walk> walk,
                                PosixFolder* parent, int depth) {
    const Identity self{volumeOf(st), st.stx_ino};
    if (anchor_ && anchor_->holdsBase(self)) {
      close(fd);
      return refuse({OpenFailure::Kind::HoldsBase, {}});
    }
    // Opened on another thread than this folder's watch: it watches its
    // chain on the thread that checks it.
    const std::shared_ptr<MoveWatch>& mine = MoveWatch::ofThisThread();
    const bool inherits = anchor_ && watch_ == mine;
    std::vector<int> watches;
    const bool watched = inherits && watched_ && mine->add(fd, watches);
    if (!inFolder(fd, Identity{device_, inode_})) {
      mine->remove(watches);
      close(fd);
      return refuse({OpenFailure::Kind::Changed, {}});
    }
    failure_ = {};
    return std::make_unique<PosixFolder>(fd, st, std::move(walk), parent, depth, anchor_,
                                         inherits ? mine : nullptr, std::move(watches), watched,
                                         verified_);
  }

  // Watches this folder and every folder above it below the base with
  // watch, each before the link to its parent is read; false when the chain
  // does not reach the base (it has left).
  bool watchChain(const std::shared_ptr<MoveWatch>& watch) {
    if (watch_) watch_->remove(watches_);
    watches_.clear();
    watch_ = watch;
    verified_ = watch->moves();
    watched_ = true;
    bool reached = false;
    climb(fd_, [&](const Identity& at, int atFd) {
      if (at == anchor_->base) return reached = true;
      if (!watch->add(atFd, watches_)) watched_ = false;
      return false;
    });
    return reached;
  }

  // A listed folder that is the base directory or one above it, as a bind
  // mount of one shows it (not opened: it is another mount).
  bool holdsBase(const Entry& entry) const {
    return anchor_ && anchor_->holdsBase(Identity{entry.volumeId, entry.fileId});
  }

  // A folder that may not be searched has no ".." to climb: that is no sign
  // that it left, and nothing in it can be reached to be touched anyway.
  bool unsearchable() const { return !identityOf(fd_, "..") && errno == EACCES; }

  static int lostHandle() {
    errno = ESTALE;
    return -1;
  }

  int openListing(const char* name) const {
    return openFolderAt(fd_, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }

  // The listed subfolder, opened for listing; with grant, an owned one
  // without owner read is given it first.
  int openListed(const Entry& entry, bool grant) const {
    const int fd = openListing(entry.name.c_str());
    if (fd >= 0 || errno != EACCES || !grant) return fd;
    return openOwnUnreadable(entry.name.c_str(), &entry);
  }

  // What openOwnUnreadable would change of a folder that refused to open,
  // without changing it; none when it would not help. errno stays EACCES.
  std::optional<std::string> ownAccessChange(const char* name, const Entry* listed) const {
    std::optional<std::string> change;
    const int pathFd = openat(fd_, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct statx st {};
    if (pathFd >= 0 && grantWouldOpen(pathFd, listed, st)) change = accessChangeText(st.stx_mode);
    if (pathFd >= 0) close(pathFd);
    errno = EACCES;
    return change;
  }

  // A folder that refused to open for listing, when the running user owns it
  // and it lacks owner read: the mode is changed through a handle that cannot
  // list (so nothing is followed and nothing else is changed), then the folder
  // is opened through that handle. errno stays EACCES when this cannot help.
  int openOwnUnreadable(const char* name, const Entry* listed) const {
    const int pathFd = openat(fd_, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (pathFd < 0) {
      errno = EACCES;
      return -1;
    }
    struct statx st {};
    int fd = -1;
    if (grantWouldOpen(pathFd, listed, st)) {
      // fchmod refuses a path handle; its /proc name reaches the same inode.
      char procName[64];
      std::snprintf(procName, sizeof procName, "/proc/self/fd/%d", pathFd);
      if (chmod(procName, (st.stx_mode & 07777) | kOwnerNeeds) == 0)
        fd = openFolderAt(pathFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    close(pathFd);
    if (fd < 0) errno = EACCES;
    return fd;
  }

  // Whether the folder behind the path handle is the running user's own,
  // lacks owner read and, when listed, is still the folder listed: the one a
  // grant of owner read, write and search opens. Fills st.
  static bool grantWouldOpen(int pathFd, const Entry* listed, struct statx& st) {
    return statx(pathFd, "", AT_EMPTY_PATH, kStatxMask, &st) == 0 && S_ISDIR(st.stx_mode) &&
           st.stx_uid == geteuid() && (st.stx_mode & S_IRUSR) == 0 &&
           (listed == nullptr ||
            (volumeOf(st) == listed->volumeId && st.stx_ino == listed->fileId));
  }

  // Why name would not open: listed says it was listed as a folder, so that
  // anything else there now is a swap.
  OpenFailure openError(const char* name, int error, bool listed) const {
    OpenFailure failure = classify(fd_, name, error);
    if (listed &&
        (failure.kind == OpenFailure::Kind::Link || failure.kind == OpenFailure::Kind::NotAFolder))
      failure.kind = OpenFailure::Kind::Changed;
    return failure;
  }

  // What was opened must be what was listed: a folder swapped meanwhile for
  // another one (moved in, mounted over) is not walked. Closes fd when not.
  bool isListed(int fd, const Entry& entry, struct statx& st) const {
    if (statx(fd, "", AT_EMPTY_PATH, kStatxMask, &st) != 0 || !S_ISDIR(st.stx_mode) ||
        volumeOf(st) != entry.volumeId || st.stx_ino != entry.fileId || !walk_->mount.holds(st)) {
      close(fd);
      return false;
    }
    return true;
  }

  std::unique_ptr<Folder> refuse(OpenFailure failure) {
    failure_ = std::move(failure);
    return nullptr;
  }

  // What the kernel checks before it changes an entry of this folder, in its
  // order: a read-only mount, an immutable folder, write and search
  // permission. A folder of a walk is the running user's own after the
  // clean's grant (resetAttributes) when the user owns it. Asked once.
  Outcome foreseeWrite() {
    if (written_) return *written_;
    if (fd_ < 0) return {};  // parked: nothing known now
    written_ = Outcome{};
    struct statx self {};
    if (statx(fd_, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &self) == 0) {
      // A handle only for the *at calls cannot ask the flags ioctl.
      const int fd = walk_ || reportsProtection(self)
                         ? fd_
                         : openFolderAt(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      protection_ = protectionOf(self, fd);
      if (fd >= 0 && fd != fd_) close(fd);
    }
    struct statvfs vfs {};
    if (fstatvfs(fd_, &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0)
      written_ = refusal(EROFS);
    else if (protection_.immutable)
      written_ = refusal(EPERM);
    else if (!(walk_ && uid_ == geteuid()) && faccessat(fd_, ".", W_OK | X_OK, AT_EACCESS) != 0)
      written_ = refusal(errno);
    return *written_;
  }

  // As the kernel judges an unlink or rmdir of name: the folder's part, then
  // the sticky-folder rule and the entry's own flags. Nothing known of the
  // entry (it went, it cannot be examined): success, and the deletion says.
  Outcome foreseeUnlink(const std::string& name) {
    if (holdsNul(name)) return nulRefused();
    if (Outcome here = foreseeWrite(); !here.ok()) return here;
    if (protection_.appendOnly) return refusal(EPERM);
    struct statx st {};
    if (statx(fd_, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &st) !=
        0)
      return {};
    const uid_t me = geteuid();
    if ((mode_ & S_ISVTX) != 0 && st.stx_uid != me && uid_ != me && !mayActAsAnyOwner())
      return refusal(EPERM);
    // Only a file or folder is opened to ask its flags: opening a device or a
    // pipe may do something.
    int fd = -1;
    if (!reportsProtection(st) && (S_ISREG(st.stx_mode) || S_ISDIR(st.stx_mode)))
      fd = openFolderAt(fd_, name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const bool locked = protectionOf(st, fd).any();
    if (fd >= 0) close(fd);
    return locked ? refusal(EPERM) : Outcome{};
  }

  static void fill(Entry& entry, const char* name, const struct statx& st) {
    entry.name = name;
    entry.attributes = 0;
    if (S_ISDIR(st.stx_mode)) {
      entry.type = EntryType::Directory;
      entry.attributes |= kAttrDirectory;
    } else if (S_ISLNK(st.stx_mode)) {
      entry.type = EntryType::Link;
      entry.attributes |= kAttrReparsePoint;
    } else {
      entry.type = S_ISREG(st.stx_mode) ? EntryType::File : EntryType::Other;
      if ((st.stx_mode & S_IWUSR) == 0) entry.attributes |= kAttrReadOnly;
    }
    if (entry.name[0] == '.') entry.attributes |= kAttrHidden;
    // Without a birth time the status-change time stands in: it is never older
    // than the creation, so no file is taken for older than it is.
    entry.creationTime = toFileTime((st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime);
    entry.lastWriteTime = toFileTime(st.stx_mtime);
    entry.volumeId = volumeOf(st);
    entry.fileId = st.stx_ino;
  }

  // The next name listed, valid until the next call; null at the end.
  // A listing that fails ends here too, its reason in listingFailure_.
  const char* nextName() {
    if (buffered_) return pendingAt_ < pending_.size() ? pending_[pendingAt_++].c_str() : nullptr;
    if (!listingFailure_.ok()) return nullptr;
    if (dir_ == nullptr) {
      dir_ = fdopendir(fd_);
      if (dir_ == nullptr) {
        listingFailure_ = outcomeOf(-1);
        return nullptr;
      }
    }
    for (;;) {
      errno = 0;  // readdir tells its end from a failure by errno alone
      const dirent* d = readdir(dir_);
      if (d == nullptr) {
        if (errno != 0) listingFailure_ = outcomeOf(-1);
        return nullptr;
      }
      if (!isDots(d->d_name)) return d->d_name;
    }
  }

  static bool isDots(const char* n) {
    return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
  }

  // Parking: a walk deeper than its handle budget reads the rest of the
  // shallowest open folder's listing into memory and closes its handle. When
  // the walk comes back up, the folder is opened again as ".." of its child
  // and must be the same folder it was; otherwise it is lost and the walk
  // leaves it (and so its ancestors) as they are.
  bool parkShallowest() {
    // The deepest open folder is the one whose child is being opened.
    if (walk_->open.size() < 2 || walk_->open.front() == this) return false;
    walk_->open.front()->park();
    return true;
  }

  void park() {
    if (!buffered_)
      while (const char* name = nextName()) pending_.emplace_back(name);
    buffered_ = true;
    leaveOpen();
    closeHandle();
    parked_ = true;
  }

  void resumeFrom(int childFd) {
    parked_ = false;
    if (childFd < 0) return;  // our child was lost: so are we
    const int fd = openat(childFd, "..", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_dev != device_ || st.st_ino != inode_) {
      close(fd);
      return;
    }
    fd_ = fd;
    enterOpen();
  }

  void enterOpen() {
    ++g_listingHandles;
    auto& open = walk_->open;
    const auto at =
        std::upper_bound(open.begin(), open.end(), depth_,
                         [](int depth, const PosixFolder* f) { return depth < f->depth_; });
    open.insert(at, this);
  }

  void leaveOpen() {
    if (!walk_) return;
    auto& open = walk_->open;
    const auto at = std::find(open.begin(), open.end(), this);
    if (at == open.end()) return;
    open.erase(at);
    --g_listingHandles;
  }

  void closeHandle() {
    if (dir_ != nullptr) {
      closedir(dir_);  // closes fd_ too
    } else if (fd_ >= 0) {
      close(fd_);
    }
    dir_ = nullptr;
    fd_ = -1;
  }

  int fd_;
  DIR* dir_ = nullptr;
  std::uint64_t device_;
  std::uint64_t inode_;
  uid_t uid_;
  mode_t mode_;
  std::shared_ptr<Walk> walk_;
  PosixFolder* parent_;
  int depth_;
  std::shared_ptr<const Anchor> anchor_;  // null for none (no walk below a base)
  std::shared_ptr<MoveWatch> watch_;      // null: not yet watched on any thread
  std::vector<int> watches_;              // of watch_: its own, and its chain's (openPath)
  bool watched_;
  std::uint64_t verified_;
  bool left_ = false;
  bool parked_ = false;
  bool buffered_ = false;
  std::size_t passedOver_ = 0;
  Outcome listingFailure_;
  std::vector<std::string> pending_;
  std::size_t pendingAt_ = 0;
  OpenFailure failure_;
  std::optional<Outcome> written_;  // foreseeWrite's answer, and the flags it read
  Protection protection_;
};

class PosixFileSystem : public FileSystem {
 public:
  // The creating thread's watch has its handle from here on.
  PosixFileSystem() { (void)MoveWatch::ofThisThread(); }

  std::unique_ptr<Folder> openPath(const std::string& base,
                                   const std::vector<std::string>& below) override {
    failure_ = {};
    if (holdsNul(base) || std::any_of(below.begin(), below.end(), holdsNul)) {
      failure_ = {OpenFailure::Kind::System, nulRefused()};
      return nullptr;
    }
    // Moves from here on are seen: every folder below the base is watched
    // before its link to its parent is checked.
    const std::shared_ptr<MoveWatch>& watch = MoveWatch::ofThisThread();
    const std::uint64_t verified = watch->moves();
    int fd = open(base.empty() ? "." : base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      failure_ = systemFailure(errno);
      return nullptr;
    }
    auto anchor = anchorOf(fd);
    if (!anchor) {
      failure_ = systemFailure(errno);
      close(fd);
      return nullptr;
    }
    std::vector<int> watches;
    const auto fail = [&](OpenFailure failure) -> std::unique_ptr<Folder> {
      failure_ = std::move(failure);
      watch->remove(watches);
      if (fd >= 0) close(fd);
      return nullptr;
    };
    bool watched = true;
    Identity parent = anchor->base;  // of fd, as the step before found it
    for (const std::string& name : below) {
      const int child = openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) return fail(classify(fd, name.c_str(), errno));
      close(fd);
      fd = child;
      const std::optional<Identity> self = identityOf(fd);
      if (!self) return fail(systemFailure(errno));
      if (anchor->holdsBase(*self)) return fail({OpenFailure::Kind::HoldsBase, {}});
      watched = watch->add(fd, watches) && watched;
      if (!inFolder(fd, parent)) return fail({OpenFailure::Kind::Changed, {}});
      parent = *self;
    }
    struct statx st {};
    if (statx(fd, "", AT_EMPTY_PATH, kStatxMask, &st) != 0) return fail(systemFailure(errno));
    return std::make_unique<PosixFolder>(fd, st, nullptr, nullptr, 0, std::move(anchor), watch,
                                         std::move(watches), watched, verified);
  }

  OpenFailure lastOpenFailure() const override { return failure_; }

  // The base folder fd and every folder above it.
  static std::shared_ptr<const Anchor> anchorOf(int fd) {
    auto anchor = std::make_shared<Anchor>();
    if (!climb(fd, [&](const Identity& at, int) {
          anchor->baseAndAbove.push_back(at);
          return false;
        }))
      return nullptr;
    anchor->base = anchor->baseAndAbove.front();
    return anchor;
  }

  unsigned walkThreads(const std::string& path) const override {
    // Every thread keeps some folders open, and folders handed between threads
    // cannot be parked: with few handles left, fewer threads (or the plain
    // walk, which parks as deep as it must).
    const unsigned room = std::max(1u, freeHandles() / kHandlesPerThread);
    struct statfs fs {};
    // On a share each call waits for its answer, and the wait, not the
    // cores, bounds a walk: as many calls in flight as the handles allow.
    if (statfs(path.empty() ? "." : path.c_str(), &fs) == 0 && callsWait(fs.f_type))
      return std::min(kShareThreads, room);
    // On a local disk the cores, also on one that says it spins: on such a
    // disk (virtual), fifteen workers took 0.27 of find -delete's time cold
    // and 0.41 warm, two workers 0.59 and 0.61.
    return std::min(FileSystem::walkThreads(path), room);
  }

 private:
  static constexpr unsigned kHandlesPerThread = 16;
  static constexpr unsigned kShareThreads = 64;

  // File systems whose every call goes over a network or to a process of
  // their own, by their statfs type.
  static bool callsWait(__fsword_t type) {
    switch (static_cast<std::uint32_t>(type)) {
      case 0x6969:      // NFS
      case 0x517B:      // SMB
      case 0xFF534D42:  // CIFS
      case 0xFE534D42:  // SMB2
      case 0x65735546:  // FUSE (sshfs, GlusterFS, rclone and the like)
      case 0x01021997:  // 9p
      case 0x00C36400:  // Ceph
      case 0x5346414F:  // OpenAFS
      case 0x6B414653:  // kAFS
      case 0x73757245:  // Coda
      case 0x0BD00BD0:  // Lustre
      case 0x47504653:  // GPFS
      case 0x20030528:  // OrangeFS
        return true;
      default:
        return false;
    }
  }

  static unsigned freeHandles() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT_MAX;
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) return static_cast<unsigned>(limit.rlim_cur / 4);
    rlim_t used = 0;
    while (readdir(fds) != nullptr) ++used;  // "." and "..", and this listing: a margin
    closedir(fds);
    return used >= limit.rlim_cur ? 0 : static_cast<unsigned>(limit.rlim_cur - used);
  }
  OpenFailure failure_;
};

}  // namespace

std::unique_ptr<FileSystem> makeSystemFileSystem() {
  return std::make_unique<PosixFileSystem>();
}

}  // namespace fsys
