#include "purge/purger.h"

#include <utility>

#include "platform/error.h"
#include "platform/fs/path.h"
#include "platform/text/text.h"
#include "purge/log_line.h"
#include "settings/conversions.h"

namespace purge {
namespace {

// Lines are handed to the memo in batches: appending them one by one costs
// more than deleting the files.
constexpr std::size_t kLogBatch = 16384;

bool isDelimiter(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == kPathDelimiter;
#endif
}

}  // namespace

// A folder to purge: the folder holding it, reached from the base directory
// one plain name at a time, and its own name.
struct Purger::Target {
  std::string base;
  std::vector<std::string> parents;
  std::string name;
  std::string nativePath;  // as given, ending in the delimiter
  std::string shownPath;
};

Purger::Purger(PurgeControls& controls, const settings::FolderSet& folders, const Clock& clock,
               const UtcToLocal& utcToLocal, fsys::FileSystem& fileSystem)
    : controls_(controls),
      folders_(folders),
      clock_(clock),
      utcToLocal_(utcToLocal),
      fileSystem_(fileSystem) {}

TDateTime Purger::FileTimeToLocalDateTime(FileTime time) const {
  return FileTimeToDateTime(time, utcToLocal_.currentBiasSeconds());
}

void Purger::PurgeFolder(const std::string& path) {
  runPass([&] {
    Target target;
    if (!resolve(path, target)) return;
    if (auto parent = fileSystem_.openPath(target.base, target.parents))
      purgeIn(*parent, target, true);
  });
}

void Purger::CleanCurrentFolder(const std::string& path) {
  runPass([&] { cleanFolder(path); });
}

void Purger::CleanAllFolders() {
  runPass([&] {
    const auto count = static_cast<std::size_t>(folders_.FolderCount < 0 ? 0 : folders_.FolderCount);
    for (std::size_t i = 0; i < count && i < folders_.FolderNames.size(); ++i)
      cleanFolder(folders_.BaseDir + folders_.FolderNames[i]);
  });
}

template <typename Body>
void Purger::runPass(Body&& body) {
  dateEncodeFailed_ = false;
  try {
    std::forward<Body>(body)();
  } catch (...) {
    // Every line written before the error is in the memo before it is shown.
    flushLog();
    throw;
  }
  flushLog();
  if (dateEncodeFailed_) throw EConvertError("Invalid argument to date encode");
}

void Purger::flushLog() {
  if (pendingLines_.empty()) return;
  controls_.appendLogLines(pendingLines_);
  pendingLines_.clear();
}

bool Purger::resolve(const std::string& path, Target& target) const {
  if (path.empty()) return false;
  std::string normalised = path;
  if (normalised.back() != kPathDelimiter) normalised += kPathDelimiter;
  // The base directory is never purged, whatever spelling names it.
  if (normalised == folders_.BaseDir || folders_.BaseDir.empty()) return false;

  std::string base = folders_.BaseDir;
  if (!isDelimiter(base.back())) base += kPathDelimiter;
  if (normalised.compare(0, base.size(), base) != 0) return false;

  // The rest is resolved by its text: ".." goes up one name and may not leave
  // the base directory. No name below it is followed if it is a link, so the
  // text means what the file system will do.
  std::vector<std::string> names;
  std::size_t start = base.size();
  while (start < normalised.size()) {
    std::size_t end = start;
    while (end < normalised.size() && !isDelimiter(normalised[end])) ++end;
    const std::string_view name(normalised.data() + start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (names.empty()) return false;
      names.pop_back();
      continue;
    }
    names.emplace_back(name);
  }
  if (names.empty()) return false;

  target.base = std::move(base);
  target.name = std::move(names.back());
  names.pop_back();
  target.parents = std::move(names);
  target.shownPath = displayPath(normalised);
  target.nativePath = std::move(normalised);
  return true;
}

void Purger::cleanFolder(const std::string& path) {
  Target target;
  if (!resolve(path, target)) return;
  auto parent = fileSystem_.openPath(target.base, target.parents);
  if (!parent) return;  // its parent is missing: nothing to purge or create
  purgeIn(*parent, target, false);
  // The folder stays where it was; this creates it only when it was missing.
  (void)parent->createFolder(target.name);  // fails when it exists
}

void Purger::purgeIn(fsys::Folder& parent, const Target& target, bool removeTop) {
  // A folder that cannot be opened (missing, a link, unreadable) is passed
  // over in silence.
  auto top = parent.openFolder(target.name);
  if (!top) return;
  walk(*top, target.nativePath, target.shownPath);
  top.reset();
  if (removeTop) (void)parent.removeFolder(target.name);  // fails unless empty
}

void Purger::walk(fsys::Folder& folder, const std::string& nativePath,
                  const std::string& shownPath) {
  fsys::Entry entry;
  while (folder.next(entry)) {
    if (entry.type != fsys::EntryType::Directory) {
      examineFile(folder, entry, shownPath);
      continue;
    }
    std::string childPath = nativePath + entry.name + kPathDelimiter;
    if (childPath == folders_.BaseDir) continue;
    auto child = folder.openFolder(entry);
    if (!child) continue;  // cannot be listed: left as it is
    child->resetAttributes();
    walk(*child, childPath, shownPath + text::displayName(entry.name) + kPathDelimiter);
    child.reset();
    (void)folder.removeFolder(entry.name);  // fails unless the walk emptied it
  }
}

void Purger::examineFile(fsys::Folder& folder, const fsys::Entry& entry,
                         const std::string& shownPath) {
  const FileTime time =
      controls_.dateTypeIndex() == 0 ? entry.creationTime : entry.lastWriteTime;
  TDateTime fileDate;
  try {
    fileDate = FileTimeToLocalDateTime(time);
  } catch (const EConvertError&) {
    // One odd file does not stop the clean: it stays, and the pass reports it
    // once at its end.
    dateEncodeFailed_ = true;
    return;
  }
  const std::int64_t age = DaysBetween(fileDate, clock_.Now());
  if (!isAlwaysPurged(extensionOf(entry.name))) {
    const int daysToKeep = settings::StrToInt(controls_.daysToKeepText());
    if (!(age > daysToKeep)) return;
  }

  const std::string name = text::displayName(entry.name);
  folder.resetFileAttributes(entry);
  const fsys::Outcome outcome = folder.deleteFile(entry.name);
  pendingLines_.push_back(outcome.ok() ? deletedLine(shownPath, name, fileDate)
                                       : failedLine(shownPath, name, fileDate, outcome.reason));
  if (pendingLines_.size() >= kLogBatch) flushLog();
}

}  // namespace purge
