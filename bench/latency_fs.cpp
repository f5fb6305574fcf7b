// A share with latency, for the bench: a FUSE file system that passes every
// call through to a folder below it and waits a fixed time in each, as a call
// over the network does. Multi-threaded, so that calls in flight wait side by
// side, as on a real share.
//
//   tavrin_latency_fs [--wait-us N] [--threads N] BACKING MOUNTPOINT
//
// Runs in the foreground until unmounted (fusermount3 -u MOUNTPOINT) or sent
// SIGTERM or SIGINT. Trees may be made in BACKING directly, at full speed;
// what goes through MOUNTPOINT pays the wait.
#define FUSE_USE_VERSION 312

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

int g_base = -1;  // the backing folder
long g_waitUs = 500;

// Every call waits before it does its work.
void wait() {
  if (g_waitUs <= 0) return;
  timespec t{g_waitUs / 1000000, (g_waitUs % 1000000) * 1000};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// "/a/b" below the backing folder: "a/b", the root ".".
const char* rel(const char* path) {
  while (*path == '/') ++path;
  return *path ? path : ".";
}

int result(int rc) {
  return rc < 0 ? -errno : 0;
}

int doGetattr(const char* path, struct stat* st, fuse_file_info* fi) {
  wait();
  if (fi != nullptr) return result(fstat(static_cast<int>(fi->fh), st));
  return result(fstatat(g_base, rel(path), st, AT_SYMLINK_NOFOLLOW));
}

int doReadlink(const char* path, char* buffer, size_t size) {
  wait();
  const ssize_t n = readlinkat(g_base, rel(path), buffer, size - 1);
  if (n < 0) return -errno;
  buffer[n] = '\0';
  return 0;
}

int doMkdir(const char* path, mode_t mode) {
  wait();
  return result(mkdirat(g_base, rel(path), mode));
}

int doUnlink(const char* path) {
  wait();
  return result(unlinkat(g_base, rel(path), 0));
}

int doRmdir(const char* path) {
  wait();
  return result(unlinkat(g_base, rel(path), AT_REMOVEDIR));
}

int doSymlink(const char* target, const char* path) {
  wait();
  return result(symlinkat(target, g_base, rel(path)));
}

int doRename(const char* from, const char* to, unsigned int flags) {
  wait();
  return result(renameat2(g_base, rel(from), g_base, rel(to), flags));
}

int doChmod(const char* path, mode_t mode, fuse_file_info* fi) {
  wait();
  if (fi != nullptr) return result(fchmod(static_cast<int>(fi->fh), mode));
  return result(fchmodat(g_base, rel(path), mode, 0));
}

int doChown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
  wait();
  if (fi != nullptr) return result(fchown(static_cast<int>(fi->fh), uid, gid));
  return result(fchownat(g_base, rel(path), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int doTruncate(const char* path, off_t size, fuse_file_info* fi) {
  wait();
  if (fi != nullptr) return result(ftruncate(static_cast<int>(fi->fh), size));
  const int fd = openat(g_base, rel(path), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  const int rc = result(ftruncate(fd, size));
  close(fd);
  return rc;
}

int doOpen(const char* path, fuse_file_info* fi) {
  wait();
  const int fd = openat(g_base, rel(path), fi->flags | O_CLOEXEC);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int doCreate(const char* path, mode_t mode, fuse_file_info* fi) {
  wait();
  const int fd = openat(g_base, rel(path), fi->flags | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int doRead(const char*, char* buffer, size_t size, off_t at, fuse_file_info* fi) {
  wait();
  const ssize_t n = pread(static_cast<int>(fi->fh), buffer, size, at);
  return n < 0 ? -errno : static_cast<int>(n);
}

int doWrite(const char*, const char* buffer, size_t size, off_t at, fuse_file_info* fi) {
  wait();
  const ssize_t n = pwrite(static_cast<int>(fi->fh), buffer, size, at);
  return n < 0 ? -errno : static_cast<int>(n);
}

int doStatfs(const char*, struct statvfs* st) {
  wait();
  return result(fstatvfs(g_base, st));
}

int doRelease(const char*, fuse_file_info* fi) {
  close(static_cast<int>(fi->fh));
  return 0;
}

int doFsync(const char*, int dataOnly, fuse_file_info* fi) {
  wait();
  const int fd = static_cast<int>(fi->fh);
  return result(dataOnly ? fdatasync(fd) : fsync(fd));
}

int doOpendir(const char* path, fuse_file_info* fi) {
  wait();
  const int fd = openat(g_base, rel(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    close(fd);
    return -error;
  }
  fi->fh = reinterpret_cast<uint64_t>(dir);
  return 0;
}

// All entries in one reply, as a listing of a small folder over the wire.
int doReaddir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi,
              fuse_readdir_flags) {
  wait();
  DIR* dir = reinterpret_cast<DIR*>(fi->fh);
  rewinddir(dir);
  while (dirent* entry = readdir(dir)) {
    struct stat st {};
    st.st_ino = entry->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  return 0;
}

int doReleasedir(const char*, fuse_file_info* fi) {
  closedir(reinterpret_cast<DIR*>(fi->fh));
  return 0;
}

int doAccess(const char* path, int mask) {
  wait();
  return result(faccessat(g_base, rel(path), mask, AT_SYMLINK_NOFOLLOW));
}

int doUtimens(const char* path, const timespec times[2], fuse_file_info* fi) {
  wait();
  if (fi != nullptr) return result(futimens(static_cast<int>(fi->fh), times));
  return result(utimensat(g_base, rel(path), times, AT_SYMLINK_NOFOLLOW));
}

void* doInit(fuse_conn_info*, fuse_config* config) {
  // The inode numbers of the folder below, so that a walk's identity checks
  // see stable ones; the kernel keeps names and attributes a second, as a
  // share's client does.
  config->use_ino = 1;
  config->entry_timeout = 1.0;
  config->attr_timeout = 1.0;
  config->negative_timeout = 0;
  return nullptr;
}

int usage(const char* program) {
  std::fprintf(stderr, "usage: %s [--wait-us N] [--threads N] BACKING MOUNTPOINT\n", program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = 256;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if ((option == "--wait-us" || option == "--threads") && i + 1 < argc) {
      const long value = std::strtol(argv[++i], nullptr, 10);
      if (value < 0) return usage(argv[0]);
      if (option == "--wait-us")
        g_waitUs = value;
      else
        threads = static_cast<unsigned>(value);
    } else if (!option.empty() && option[0] != '-') {
      paths.push_back(option);
    } else {
      return usage(argv[0]);
    }
  }
  if (paths.size() != 2 || threads == 0) return usage(argv[0]);
  g_base = open(paths[0].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (g_base < 0) {
    std::perror(paths[0].c_str());
    return 1;
  }

  fuse_operations ops{};
  ops.getattr = doGetattr;
  ops.readlink = doReadlink;
  ops.mkdir = doMkdir;
  ops.unlink = doUnlink;
  ops.rmdir = doRmdir;
  ops.symlink = doSymlink;
  ops.rename = doRename;
  ops.chmod = doChmod;
  ops.chown = doChown;
  ops.truncate = doTruncate;
  ops.open = doOpen;
  ops.read = doRead;
  ops.write = doWrite;
  ops.statfs = doStatfs;
  ops.release = doRelease;
  ops.fsync = doFsync;
  ops.opendir = doOpendir;
  ops.readdir = doReaddir;
  ops.releasedir = doReleasedir;
  ops.init = doInit;
  ops.access = doAccess;
  ops.create = doCreate;
  ops.utimens = doUtimens;

  // Named so that the mount table tells it from other FUSE mounts.
  char program[] = "tavrin_latency_fs";
  char optionFlag[] = "-o";
  char options[] = "fsname=tavrin-latency,subtype=latency";
  char* fuseArgv[] = {program, optionFlag, options, nullptr};
  fuse_args args = FUSE_ARGS_INIT(3, fuseArgv);
  fuse* fs = fuse_new(&args, &ops, sizeof ops, nullptr);
  if (fs == nullptr) return 1;
  int status = 1;
  if (fuse_mount(fs, paths[1].c_str()) == 0) {
    fuse_session* session = fuse_get_session(fs);
    if (fuse_set_signal_handlers(session) == 0) {
      fuse_loop_config* config = fuse_loop_cfg_create();
      fuse_loop_cfg_set_max_threads(config, threads);
      fuse_loop_cfg_set_idle_threads(config, threads);
      // Ended by a signal, it says which: that is the way to stop it.
      const int rc = fuse_loop_mt(fs, config);
      status = rc == 0 || rc == SIGTERM || rc == SIGINT || rc == SIGHUP ? 0 : 1;
      fuse_loop_cfg_destroy(config);
      fuse_remove_signal_handlers(session);
    }
    fuse_unmount(fs);
  }
  fuse_destroy(fs);
  close(g_base);
  return status;
}
