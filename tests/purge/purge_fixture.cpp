#include "tests/purge/purge_fixture.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "platform/fs/forwarding_folder.h"
#include "platform/fs/path.h"

#ifdef _WIN32
#include "platform/win32/wide.h"
#endif

namespace purge::testing {

using namespace std::chrono;

namespace {

constexpr sys_days kDayZero = sys_days{year{1899} / December / 30};

stdfs::path fromUtf8(const std::string& utf8) {
  return stdfs::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

std::string utf8Of(const stdfs::path& path) {
  const std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

std::string pathOf(std::string relative) {
  for (char& c : relative)
    if (c == '/') c = kPathDelimiter;
  return relative;
}

bool runningUnderWine() {
#ifdef _WIN32
  return win32::runningUnderWine();
#else
  return false;
#endif
}

FileTime fileTimeOf(SysTime utc) {
  const std::int64_t unixMs = utc.time_since_epoch().count();
  return (unixMs + kFileTimeUnixEpochSeconds * 1000) * 10'000;
}

stdfs::path TempTree::at(const std::string& relative) const {
  stdfs::path p = relative.empty() ? root() : root() / fromUtf8(relative);
#ifdef _WIN32
  p.make_preferred();
  return stdfs::path(L"\\\\?\\" + p.wstring());
#else
  return p;
#endif
}

TempTree::TempTree(const stdfs::path& root) : dir_("tavrin-purge-", root) {}

stdfs::path TempTree::file(const std::string& relative, SysTime lastWrite) const {
  const stdfs::path p = at(relative);
  stdfs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << "x";
  stdfs::last_write_time(p, file_clock::from_sys(lastWrite));
  return p;
}

stdfs::path TempTree::folder(const std::string& relative) const {
  const stdfs::path p = at(relative);
  stdfs::create_directories(p);
  return p;
}

bool TempTree::exists(const std::string& relative) const {
  std::error_code error;
  return stdfs::exists(stdfs::symlink_status(at(relative), error));
}

std::vector<std::string> TempTree::left(const std::string& relative) const {
  std::vector<std::string> names;
  const stdfs::path top = at(relative);
  std::string topText = utf8Of(top);
  if (topText.empty() || topText.back() != kPathDelimiter) topText += kPathDelimiter;
  std::error_code error;
  for (auto it = stdfs::recursive_directory_iterator(top, error);
       it != stdfs::recursive_directory_iterator(); it.increment(error)) {
    // By text: the \\?\ form defeats std::filesystem's relative paths.
    std::string name = utf8Of(it->path()).substr(topText.size());
    for (char& c : name)
      if (c == kPathDelimiter) c = '/';
    if (it->is_directory() && !it->is_symlink()) name += '/';
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TDateTime testNow() {
  return EncodeDateTime({2024, 3, 10, 12, 0, 0, 0});
}

SysTime utcOf(TDateTime local, std::int64_t biasSeconds) {
  return SysTime{kDayZero} + milliseconds{DateTimeToMilliseconds(local) - biasSeconds * 1000};
}

TDateTime localOf(SysTime utc, std::int64_t biasSeconds) {
  return MillisecondsToDateTime((utc - SysTime{kDayZero}).count() + biasSeconds * 1000);
}

SysTime hoursBefore(TDateTime local, double hours) {
  return utcOf(local) - milliseconds{static_cast<std::int64_t>(hours * 3'600'000)};
}

PurgeTest::PurgeTest() {
  seamPurger.setSink(&log);
  tree.folder("base");
  folders.BaseDir = utf8Of(tree.root() / "base") + kPathDelimiter;
  tree.file("outside/old.txt", hoursBefore(testNow(), 1000 * 24));
  tree.file("outside/keep.exe", hoursBefore(testNow(), 1000 * 24));
}

stdfs::path PurgeTest::aged(const std::string& relative, double hours) {
  return tree.file("base/" + relative, hoursBefore(clock.Now(), hours));
}

void PurgeTest::configure(std::vector<std::string> names) {
  folders.FolderNames = std::move(names);
  folders.FolderCount = static_cast<int>(folders.FolderNames.size());
}

bool PurgeTest::canaryIntact() const {
  return tree.exists("outside/old.txt") && tree.exists("outside/keep.exe");
}

std::vector<fsys::Entry> listEntries(const stdfs::path& folder) {
  std::vector<fsys::Entry> entries;
  auto fileSystem = fsys::makeSystemFileSystem();
  auto parent = fileSystem->openPath(utf8Of(folder.parent_path()), {});
  if (!parent) return entries;
  auto open = parent->openFolder(utf8Of(folder.filename()));
  if (!open) return entries;
  fsys::Entry entry;
  while (open->next(entry)) entries.push_back(entry);
  return entries;
}

namespace {

class SeamFolder : public fsys::ForwardingFolder {
 public:
  SeamFolder(std::unique_ptr<fsys::Folder> real, const SeamFileSystem& seams)
      : ForwardingFolder(std::move(real)), seams_(seams) {}

  // The hooks run one at a time, whichever worker reaches them.
  bool next(fsys::Entry& entry) override {
    if (!listingFailure_.ok() || !inner().next(entry)) return false;
    if (seams_.listingFails) {
      std::lock_guard lock(seams_.hookMutex);
      if (auto failure = seams_.listingFails(entry)) {
        listingFailure_ = *failure;
        return false;
      }
    }
    if (seams_.onListed) {
      std::lock_guard lock(seams_.hookMutex);
      seams_.onListed(entry);
    }
    return true;
  }
  std::unique_ptr<fsys::Folder> openFolder(const fsys::Entry& entry) override {
    beforeOpen(entry.name);
    return wrap(inner().openFolder(entry));
  }
  std::unique_ptr<fsys::Folder> openGranting(const fsys::Entry& entry) override {
    beforeOpen(entry.name);
    return wrap(inner().openGranting(entry));
  }
  std::unique_ptr<fsys::Folder> openDetached(const fsys::Entry& entry) override {
    beforeOpen(entry.name);
    return wrap(inner().openDetached(entry));
  }
  std::unique_ptr<fsys::Folder> openFolder(const std::string& name) override {
    beforeOpen(name);
    return wrap(inner().openFolder(name));
  }
  std::unique_ptr<fsys::Folder> openGranting(const std::string& name) override {
    beforeOpen(name);
    return wrap(inner().openGranting(name));
  }
  fsys::Outcome listingFailure() const override {
    return listingFailure_.ok() ? inner().listingFailure() : listingFailure_;
  }
  fsys::Outcome deleteFile(const std::string& name) override {
    if (seams_.onDelete) {
      std::lock_guard lock(seams_.hookMutex);
      if (auto outcome = seams_.onDelete(name)) return *outcome;
    }
    return inner().deleteFile(name);
  }

 private:
  void beforeOpen(const std::string& name) const {
    if (!seams_.beforeOpen) return;
    std::lock_guard lock(seams_.hookMutex);
    seams_.beforeOpen(name);
  }

  std::unique_ptr<fsys::Folder> wrap(std::unique_ptr<fsys::Folder> real) const {
    if (!real) return nullptr;
    return std::make_unique<SeamFolder>(std::move(real), seams_);
  }

  const SeamFileSystem& seams_;
  fsys::Outcome listingFailure_;
};

}  // namespace

std::unique_ptr<fsys::Folder> SeamFileSystem::openPath(const std::string& base,
                                                       const std::vector<std::string>& below) {
  auto real = real_->openPath(base, below);
  if (!real) {
    failure_ = real_->lastOpenFailure();
    return nullptr;
  }
  return std::make_unique<SeamFolder>(std::move(real), *this);
}

}  // namespace purge::testing
