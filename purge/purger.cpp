#include "purge/purger.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "platform/error.h"
#include "platform/fs/path.h"
#include "platform/text/text.h"
#include "purge/dry_run_file_system.h"
#include "purge/log_line.h"
#include "purge/parallel_walk.h"
#include "purge/purger_internal.h"
#include "purge/worker_count.h"
#include "settings/conversions.h"

namespace purge {
std::string Purger::Target::key() const {
  std::string key;
  for (const std::string& n : parents) key += fileNameKey(n) + kPathDelimiter;
  return key + fileNameKey(name) + kPathDelimiter;
}

bool Purger::Target::overlaps(const Target& other) const {
  std::vector<const std::string*> mine, theirs;
  for (const auto& n : parents) mine.push_back(&n);
  mine.push_back(&name);
  for (const auto& n : other.parents) theirs.push_back(&n);
  theirs.push_back(&other.name);
  for (std::size_t i = 0; i < mine.size() && i < theirs.size(); ++i)
    if (!sameFileName(*mine[i], *theirs[i])) return false;
  return true;
}

void Purger::Lines::commit(LineKind kind) {
  if (sink_ != nullptr) {
    sink_->deliver(kind, line_);
    return;
  }
  ++count_;
  if (counter_ != nullptr) counter_->fetch_add(1, std::memory_order_relaxed);
  const std::size_t most = std::min(line_.size(), last_.size());
  std::size_t shared = 0;
  while (shared < most && line_[shared] == last_[shared]) ++shared;
  packed_.push_back(static_cast<char>(kind));
  appendPackedLength(packed_, shared);
  appendPackedLength(packed_, line_.size() - shared);
  packed_.append(line_, shared);
  last_.swap(line_);
}

Purger::Purger(PurgeControls& controls, const settings::FolderSet& folders, const Clock& clock,
               const UtcToLocal& utcToLocal, fsys::FileSystem& fileSystem)
    : controls_(controls),
      folders_(folders),
      clock_(clock),
      utcToLocal_(utcToLocal),
      systemFileSystem_(fileSystem),
      fileSystem_(&fileSystem) {}

Purger::~Purger() = default;

TDateTime Purger::FileTimeToLocalDateTime(FileTime time) const {
  return FileTimeToDateTime(time, utcToLocal_.currentBiasSeconds());
}

unsigned Purger::workersFor() const {
  return workersFor(true);
}

unsigned Purger::workersFor(bool daysToKeepKnown) const {
  const unsigned suggested = workers_ != 0 ? 1u : systemFileSystem_.walkThreads(folders_.BaseDir);
  return passWorkers({workers_, suggested, dryRun_, daysToKeepKnown});
}

void Purger::PurgeFolder(const std::string& path) {
  runPass([&] { purgeTargets({path}, false); });
}

void Purger::CleanCurrentFolder(const std::string& path) {
  runPass([&] { purgeTargets({path}, true); });
}

void Purger::CleanAllFolders() {
  runPass([&] {
    const auto count =
        static_cast<std::size_t>(folders_.FolderCount < 0 ? 0 : folders_.FolderCount);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < count && i < folders_.FolderNames.size(); ++i)
      paths.push_back(folders_.BaseDir + folders_.FolderNames[i]);
    purgeTargets(paths, true);
  });
}

template <typename Body>
void Purger::runPass(Body&& body) {
  dateEncodeFailed_ = false;
  stop_ = false;
  sinkError_ = nullptr;
  made_.clear();
  baseState_ = BaseState::Unknown;
  displayNames_ = text::DisplayNames();
  // Neither can change during a pass: the window takes no input meanwhile.
  // A text that is no integer stops the pass only where a file needs it.
  dateType_ = controls_.dateTypeIndex();
  daysToKeep_.reset();
  daysToKeepError_ = nullptr;
  try {
    daysToKeep_ = settings::StrToInt(controls_.daysToKeepText());
  } catch (const EConvertError& e) {
    daysToKeepError_ = std::make_exception_ptr(DaysToKeepError(e.Message()));
  } catch (...) {
    daysToKeepError_ = std::current_exception();
  }
  // The dry run's changes exist only in its own picture of the tree.
  std::unique_ptr<DryRunFileSystem> dryRun;
  if (dryRun_) dryRun = std::make_unique<DryRunFileSystem>(systemFileSystem_);
  fileSystem_ = dryRun ? static_cast<fsys::FileSystem*>(dryRun.get()) : &systemFileSystem_;
  try {
    std::forward<Body>(body)();
  } catch (...) {
    // Every line written before the error has reached the sink before the
    // error is shown.
    fileSystem_ = &systemFileSystem_;
    sinkFlush();
    if (sinkError_) std::rethrow_exception(sinkError_);
    throw;
  }
  fileSystem_ = &systemFileSystem_;
  sinkFlush();
  if (sinkError_) std::rethrow_exception(sinkError_);
  if (dateEncodeFailed_) throw FileDateError("Invalid argument to date encode");
}

// Every call on the sink goes through here: one that fails stops the pass
// before anything else (workers look at the flag before each deletion), and
// the lines of what is done meanwhile still go to the sink.
template <typename Call>
void Purger::callSink(Call&& call) {
  if (sink_ == nullptr) return;
  try {
    std::forward<Call>(call)(*sink_);
  } catch (...) {
    stop_ = true;
    if (!sinkError_) sinkError_ = std::current_exception();
  }
}

void Purger::deliver(LineKind kind, std::string_view line) {
  callSink([&](LineSink& sink) { sink.line(kind, line); });
}

void Purger::sinkIdle() {
  callSink([](LineSink& sink) { sink.idle(); });
}

void Purger::sinkFlush() {
  callSink([](LineSink& sink) { sink.flush(); });
}

void Purger::noteSkipped(Lines& out, std::string_view shownFolder,
                         const fsys::OpenFailure& failure) {
  std::string_view reason;
  switch (failure.kind) {
    case fsys::OpenFailure::Kind::None:
    case fsys::OpenFailure::Kind::Missing:
    case fsys::OpenFailure::Kind::Later:
    case fsys::OpenFailure::Kind::Unforeseen:
      return;  // nothing there to clean, or nothing known
    case fsys::OpenFailure::Kind::Link:
      reason = "符号链接，不跟随";
      break;
    case fsys::OpenFailure::Kind::NotAFolder:
      reason = "不是文件夹";
      break;
    case fsys::OpenFailure::Kind::Changed:
      reason = "列出后已被替换，不跟随";
      break;
    case fsys::OpenFailure::Kind::HoldsBase:
      reason = kHoldsBaseReason;
      break;
    case fsys::OpenFailure::Kind::NeedsAccess:
    case fsys::OpenFailure::Kind::System:
      reason = failure.system.reason.empty() ? std::string_view("无法打开")
                                             : std::string_view(failure.system.reason);
      break;
  }
  appendSkippedLine(out.next(), shownFolder, reason);
  out.commit(LineKind::Skipped);
}

bool NamesBaseDirectory(std::string_view name) {
  int depth = 0;
  for (std::size_t start = 0; start <= name.size();) {
    std::size_t end = start;
    while (end < name.size() && !isPathDelimiter(name[end])) ++end;
    const std::string_view part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    depth += part == ".." ? -1 : 1;
    if (depth < 0) return false;  // outside
  }
  return depth == 0;
}

bool Purger::resolve(const std::string& path, Target& target, bool* outside, bool* isBase) const {
  if (path.empty() || folders_.BaseDir.empty()) return false;
  std::string normalised = path;
  if (normalised.back() != kPathDelimiter) normalised += kPathDelimiter;
  // The base directory is never purged, whatever spelling names it.
  if (normalised == folders_.BaseDir) {
    if (isBase) *isBase = true;
    return false;
  }
  target.shownPath = displayPath(normalised);

  std::string base = folders_.BaseDir;
  if (!isPathDelimiter(base.back())) base += kPathDelimiter;
  if (normalised.compare(0, base.size(), base) != 0) {
    if (outside) *outside = true;
    return false;
  }

  // The rest is resolved by its text: ".." goes up one name and may not leave
  // the base directory. No name below it is followed if it is a link, so the
  // text means what the file system will do. The names are judged as the file
  // system will be given them: in its spelling, converted first.
  const std::string rest = text::toNativePath(std::string_view(normalised).substr(base.size()));
  std::vector<std::string> names;
  for (std::size_t start = 0; start < rest.size();) {
    std::size_t end = start;
    while (end < rest.size() && !isPathDelimiter(rest[end])) ++end;
    std::string name = rest.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (names.empty()) {
        if (outside) *outside = true;
        return false;
      }
      names.pop_back();
      continue;
    }
    names.push_back(std::move(name));
  }
  if (names.empty()) {
    if (isBase) *isBase = true;
    return false;
  }

  target.base = text::toNativePath(base);
  target.name = std::move(names.back());
  names.pop_back();
  target.parents = std::move(names);
  target.nativePath = target.base + rest;
  return true;
}

bool Purger::resolveOrSay(const std::string& path, Target& target, Lines& out) {
  bool outside = false;
  bool isBase = false;
  if (resolve(path, target, &outside, &isBase)) return true;
  if (isBase) {
    appendBaseDirectoryLine(out.next(), displayPath(withoutDelimiter(path)));
    out.commit(LineKind::BaseDirectory);
  } else if (outside) {
    fsys::OpenFailure failure{fsys::OpenFailure::Kind::System, {EACCES, "在基础目录之外"}};
    noteSkipped(out, target.shownFolder(), failure);
  }
  return false;
}

// A base directory that cannot be opened is said once, by its own name,
// rather than once for every folder below it.
bool Purger::baseDirectoryOpens(const Target& target, Lines& out) {
  if (baseState_ == BaseState::Unknown) {
    baseState_ = BaseState::Opens;
    if (!fileSystem_->openPath(target.base, {})) {
      baseState_ = BaseState::Refused;
      fsys::OpenFailure failure = fileSystem_->lastOpenFailure();
      if (failure.kind == fsys::OpenFailure::Kind::Missing) {
        failure.kind = fsys::OpenFailure::Kind::System;
        if (failure.system.reason.empty()) failure.system.reason = "不存在";
      }
      noteSkipped(out, withoutDelimiter(displayPath(folders_.BaseDir)), failure);
    }
  }
  return baseState_ == BaseState::Opens;
}

void Purger::purgeTargets(const std::vector<std::string>& paths, bool clean) {
  const unsigned workers = workersFor(daysToKeep_.has_value());
  std::unique_ptr<ParallelWalk> parallel;
  if (workers > 1 && !paths.empty()) parallel = std::make_unique<ParallelWalk>(*this, workers);

  // The top folders in configured order, each resolved, opened, walked and
  // finished; on many threads the walks go on while the next folder opens,
  // but a folder that lies in one still being walked waits for it.
  for (const std::string& path : paths) {
    if (stopping()) break;
    if (parallel) {
      parallel->add(path, clean);
      continue;
    }
    Top top;
    top.clean = clean;
    if (!resolveOrSay(path, top.target, direct_)) continue;
    if (openTop(top, direct_)) {
      walkKey_ = top.target.key();
      walk(Level{std::move(top.folder), top.target.name, top.target.nativePath,
                 top.target.shownPath},
           direct_, nullptr, nullptr, top.kept);
      top.walked = true;
    }
    finishTop(top, direct_);
  }
  if (parallel) parallel->finish();
}

bool Purger::openTop(Top& top, Lines& out) {
  const Target& target = top.target;
  if (!baseDirectoryOpens(target, out)) return false;
  top.parent = fileSystem_->openPath(target.base, target.parents);
  if (!top.parent) {
    const fsys::OpenFailure failure = fileSystem_->lastOpenFailure();
    if (failure.kind == fsys::OpenFailure::Kind::Missing) {
      // Neither cleaned nor made: there is nothing to make it in.
      appendNotCreatedLine(out.next(), target.shownFolder(), "上级文件夹不存在", dryRun_);
      out.commit(LineKind::NotCreated);
    } else if (!saidUngranted(failure, target.shownFolder(), out)) {
      noteSkipped(out, target.shownFolder(), failure);
    }
    return false;
  }
  auto folder = top.parent->openFolder(target.name);
  if (!folder && top.parent->lastOpenFailure().kind == fsys::OpenFailure::Kind::NeedsAccess)
    folder = top.parent->openGranting(target.name);
  // A folder that cannot be opened (a link, no folder, unreadable) says so;
  // a missing one is passed over in silence: the clean creates it.
  if (!folder) {
    const fsys::OpenFailure failure = top.parent->lastOpenFailure();
    // Only a missing folder is made. One that is there but cannot be opened
    // (or cannot be reached, or foreseen by the dry run) would only fail its
    // creation for the same reason: one line for it, counted once.
    if (failure.kind != fsys::OpenFailure::Kind::Missing) top.parent.reset();
    if (!saidUngranted(failure, target.shownFolder(), out))
      noteSkipped(out, target.shownFolder(), failure);
    top.kept = true;
    return false;
  }
  if (!prepareFolder(*folder, target.shownFolder(), out)) {
    top.kept = true;
    return false;
  }
  top.folder = std::move(folder);
  return true;
}

// The dry run's word on a folder that only the clean's grant would open
// (said once for each folder, however many spellings reach it).
bool Purger::saidUngranted(const fsys::OpenFailure& failure, std::string_view shownFolder,
                           Lines& out) {
  if (!dryRun_) return false;
  if (failure.kind == fsys::OpenFailure::Kind::Unforeseen) {
    appendUnforeseenLine(out.next(), shownFolder, "上级文件夹的权限由清理修改，演习不修改");
    out.commit(LineKind::AccessChange);
    return true;
  }
  if (failure.kind != fsys::OpenFailure::Kind::NeedsAccess) return false;
  if (!failure.system.reason.empty()) {
    appendAccessChangeLine(out.next(), shownFolder, failure.system.reason, false);
    out.commit(LineKind::AccessChange);
  }
  return true;
}

// The end of a top folder: removed after a purge alone when its walk emptied
// it, created when missing after a clean.
void Purger::finishTop(Top& top, Lines& out) {
  if (!top.parent || stopping()) return;
  if (top.clean) {
    if (!top.parent->inTree()) {
      appendNotCreatedLine(out.next(), top.target.shownFolder(), kMovedOutReason);
      out.commit(LineKind::NotCreated);
      top.parent.reset();
      return;
    }
    const fsys::Outcome made = top.parent->createFolder(top.target.name);
    if (made.ok()) made_.insert(top.target.key());
    if (made.ok() && dryRun_) {
      appendWouldCreateLine(out.next(), top.target.shownFolder());
      out.commit(LineKind::FolderCreated);
    }
    // It exists (kept, or made meanwhile by another program): nothing to say.
    if (!made.ok() && !made.is(fsys::Outcome::Condition::Exists)) {
      appendNotCreatedLine(out.next(), top.target.shownFolder(), made.reason, dryRun_);
      out.commit(LineKind::NotCreated);
    }
  } else if (top.walked && !top.kept) {
    (void)removeSubfolder(*top.parent, top.target.name, top.target.shownFolder(), out);
  }
  top.parent.reset();
}

std::unique_ptr<fsys::Folder> Purger::openSubfolder(fsys::Folder& parent, const fsys::Entry& entry,
                                                    std::string_view shownFolder, Lines& out) {
  auto child = parent.openFolder(entry);
  if (!child && parent.lastOpenFailure().kind == fsys::OpenFailure::Kind::NeedsAccess)
    child = parent.openGranting(entry);
  if (!child) {  // cannot be listed: left as it is
    if (!saidUngranted(parent.lastOpenFailure(), shownFolder, out))
      noteSkipped(out, shownFolder, parent.lastOpenFailure());
    return nullptr;
  }
  if (!prepareFolder(*child, shownFolder, out)) return nullptr;
  return child;
}

// Makes a folder's entries deletable before its walk; the dry run says what
// that would change instead (its file system only notes it), and walks no
// folder whose entries only the change would let it examine.
bool Purger::prepareFolder(fsys::Folder& folder, std::string_view shownFolder, Lines& out) {
  if (!dryRun_) {
    // Nothing is changed outside the tree: its walk will say it left.
    if (folder.inTree()) folder.resetAttributes();
    return true;
  }
  const bool examinable = folder.examinableAsItIs();
  if (const std::string change = folder.pendingAccessChange(); !change.empty()) {
    appendAccessChangeLine(out.next(), shownFolder, change, examinable);
    out.commit(LineKind::AccessChange);
  }
  folder.resetAttributes();
  return examinable;
}

bool Purger::removeSubfolder(fsys::Folder& parent, const std::string& name,
                             std::string_view shownFolder, Lines& out) {
  if (stopping() || !parent.inTree()) return false;
  const fsys::Outcome outcome = parent.removeFolder(name);
  if (outcome.ok()) {
    appendRemovedLine(out.next(), shownFolder, dryRun_);
    out.commit(LineKind::FolderRemoved);
    return true;
  }
  // Something came in meanwhile, or it went: neither is a refusal.
  if (outcome.is(fsys::Outcome::Condition::NotEmpty)) return false;
  if (outcome.is(fsys::Outcome::Condition::Missing)) return true;
  appendNotRemovedLine(out.next(), shownFolder, outcome.reason, dryRun_);
  out.commit(LineKind::FolderNotRemoved);
  return false;
}

// Depth first, each folder's entries in the order the system lists them; a
// subfolder is walked to its end, and its removal tried, before the next entry
// of its parent. The levels live on the heap, so no tree is too deep for it.
// A folder is removed only when its walk emptied it.
//
// With parallel, the walk is that of node's folder: its subfolders may go to
// workers (their lines then follow in a segment of their own, and they are
// removed once all are done); deeper ones are walked here.
void Purger::walk(Level top, Lines& startOut, ParallelWalk* parallel, Node* node, bool& topKept) {
  // One path of each kind for the whole descent, each level keeping only
  // where its own ends: memory grows with the depth, not with its square.
  std::string native = std::move(top.nativePath);
  std::string shown = std::move(top.shownPath);
  struct Step {
    std::unique_ptr<fsys::Folder> folder;
    std::string name;
    std::size_t nativeEnd = 0;  // its path, ending in the delimiter, is native[0, nativeEnd)
    std::size_t shownEnd = 0;
    bool kept = false;    // something in it stays: it is not empty after its walk
    bool listed = false;  // its listing has ended (what the walk put off comes after it)
  };
  // A folder is closed before the one it was opened from, also when an error
  // leaves the walk.
  struct Levels : std::vector<Step> {
    ~Levels() {
      while (!empty()) pop_back();
    }
  } levels;
  const auto shownOf = [&](const Step& step) {
    return std::string_view(shown).substr(0, step.shownEnd);
  };
  // A node's folder outlives its walk, however the walk ends: the folders
  // given to workers are removed through it.
  struct KeepNodeFolder {
    Levels& levels;
    Node* node;
    ~KeepNodeFolder() {
      if (node != nullptr && !levels.empty()) node->folder = std::move(levels.front().folder);
    }
  } keep{levels, node};
  Lines* out = &startOut;
  levels.push_back(Step{std::move(top.folder), std::move(top.name), native.size(), shown.size(),
                        top.kept, top.listed});
  // The folders this pass made come after what the system lists, each after
  // its folder's other entries and in the order of their names, where the
  // dry run, which cannot know where the system would list them, lists them
  // too. Each with the depth of the folder that lists it. A worker asks the
  // folders made before its top folder began, as no later one lies in it.
  const std::set<std::string>* made =
      node != nullptr ? node->made.get() : (made_.empty() ? nullptr : &made_);
  const bool deferMade = made != nullptr;
  std::vector<std::pair<std::size_t, fsys::Entry>> deferred;
  const auto madeHere = [&](const fsys::Entry& listed) {
    std::string key = node != nullptr ? node->key : walkKey_;
    for (std::size_t i = 1; i < levels.size(); ++i)
      key += fileNameKey(levels[i].name) + kPathDelimiter;
    return made->count(key + fileNameKey(listed.name) + kPathDelimiter) != 0;
  };
  const auto takeDeferred = [&](fsys::Entry& next) {
    auto first = deferred.end();
    for (auto it = deferred.begin(); it != deferred.end(); ++it)
      if (it->first == levels.size() &&
          (first == deferred.end() ||
           fileNameKey(it->second.name) < fileNameKey(first->second.name)))
        first = it;
    if (first == deferred.end()) return false;
    next = std::move(first->second);
    deferred.erase(first);
    return true;
  };
  // The level at `at` has left the tree, and so have those below it: the
  // shallowest of the walk's folders that left is named, and nothing more in
  // any of them is touched. Its parent keeps it.
  const auto leave = [&](std::size_t at) {
    while (at > 0 && !levels[at - 1].folder->inTree()) --at;
    appendSkippedLine(out->next(), withoutDelimiter(shownOf(levels[at])), kMovedOutReason);
    out->commit(LineKind::Skipped);
    if (at == 0 && node != nullptr) {
      // Its folders given to workers still end their walks through it; none
      // of them is removed.
      node->leftTree = true;
      node->folder = std::move(levels.front().folder);
    }
    while (levels.size() > at) levels.pop_back();  // the deepest first
    std::erase_if(deferred, [&](const auto& put) { return put.first > levels.size(); });
    if (levels.empty())
      topKept = true;  // and no folder goes back for removals through it
    else
      levels.back().kept = true;
  };
  fsys::Entry entry;
  unsigned sinceLook = 0;
  while (!levels.empty()) {
    if (stopping()) return;
    if (parallel != nullptr) parallel->tend(*node);
    // A walk that finds little to delete still hands on what it has.
    if (parallel == nullptr && ++sinceLook == 256) {
      sinceLook = 0;
      sinkIdle();
    }
    Step& level = levels.back();
    bool listed = !level.listed && level.folder->next(entry);
    level.listed = !listed;
    if (listed && deferMade && entry.type == fsys::EntryType::Directory && madeHere(entry)) {
      deferred.emplace_back(levels.size(), entry);  // rare: a copy
      continue;
    }
    if (!listed && !deferred.empty()) listed = takeDeferred(entry);
    if (!listed) {
      if (level.folder->passedOver() > 0) level.kept = true;
      if (const fsys::Outcome failed = level.folder->listingFailure(); !failed.ok()) {
        // The rest of the listing was never seen.
        appendSkippedLine(out->next(), withoutDelimiter(shownOf(level)), failed.reason);
        out->commit(LineKind::Skipped);
        level.kept = true;
      }
      Step done = std::move(level);
      levels.pop_back();
      if (levels.empty()) {
        topKept = done.kept;
        if (node != nullptr) {
          node->folder = std::move(done.folder);
          node->walkedOut = true;
        }
        continue;
      }
      done.folder.reset();
      Step& parent = levels.back();
      if (done.kept) {
        parent.kept = true;
      } else if (!parent.folder->inTree()) {
        leave(levels.size() - 1);
      } else if (!removeSubfolder(*parent.folder, done.name, withoutDelimiter(shownOf(done)),
                                  *out)) {
        parent.kept = true;
      }
      continue;
    }
    const std::string_view folderShown = shownOf(level);
    if (entry.type == fsys::EntryType::Unexamined) {
      // Neither judged nor descended into: it stays, and says why.
      std::string& line = out->next();
      appendSkippedLine(line.append(folderShown), text::displayName(entry.name),
                        entry.failure.reason);
      out->commit(LineKind::Skipped);
      level.kept = true;
      continue;
    }
    if (entry.type != fsys::EntryType::Directory) {
      if (parallel != nullptr) out = parallel->pace(*node, out);
      switch (examineFile(*level.folder, entry, folderShown, *out)) {
        case FileOutcome::Gone:
          break;
        case FileOutcome::Stays:
          level.kept = true;
          break;
        case FileOutcome::FolderLeft:
          leave(levels.size() - 1);
          break;
      }
      continue;
    }
    // The subfolder's paths, after its parent's.
    native.resize(level.nativeEnd);
    native.append(entry.name).push_back(kPathDelimiter);
    if (native == folders_.BaseDir) {  // refused at every level
      level.kept = true;
      continue;
    }
    shown.resize(level.shownEnd);
    shown.append(text::displayName(entry.name)).push_back(kPathDelimiter);
    if (node != nullptr && levels.size() == 1) {
      bool skipped = false;
      if (Lines* next = parallel->spawn(*node, *level.folder, entry, native, shown, skipped)) {
        if (skipped) level.kept = true;
        out = next;
        continue;
      }
    }
    auto child = openSubfolder(*level.folder, entry, withoutDelimiter(shown), *out);
    if (!child) {
      level.kept = true;
      continue;
    }
    levels.push_back(Step{std::move(child), std::move(entry.name), native.size(), shown.size()});
  }
}

Purger::FileOutcome Purger::examineFile(fsys::Folder& folder, const fsys::Entry& entry,
                                        std::string_view shownPath, Lines& out) {
  constexpr FileOutcome kStays = FileOutcome::Stays;
  const FileTime time = dateType_ == 0 ? entry.creationTime : entry.lastWriteTime;
  // The file's local date in milliseconds, as DateTimeToMilliseconds gives
  // FileTimeToLocalDateTime: the age and the line need no TDateTime of it.
  std::int64_t fileMs = 0;
  try {
    fileMs = FileTimeToMilliseconds(time, utcToLocal_.currentBiasSeconds());
  } catch (const EConvertError&) {
    // One odd file does not stop the clean: it stays, and the pass reports it
    // once at its end.
    dateEncodeFailed_ = true;
    return kStays;
  }
  // DaysBetween(file date, Now).
  const std::int64_t age = DaysBetweenMilliseconds(fileMs, DateTimeToMilliseconds(clock_.Now()));
  const std::string_view extension = extensionOf(entry.name);
  const bool alwaysPurged = isAlwaysPurged(extension);
  if (!alwaysPurged) {
    if (!daysToKeep_) std::rethrow_exception(daysToKeepError_);
    if (!(age > *daysToKeep_)) return kStays;
  }
  if (stopping()) return kStays;
  // Checked last before the deletion: a folder moved out of the tree since
  // the last check loses nothing more.
  if (!folder.inTree()) return FileOutcome::FolderLeft;

  folder.resetFileAttributes(entry);
  const fsys::Outcome outcome = folder.deleteFile(entry.name);
  // Gone before its turn (another clean, another program): not deleted here,
  // and no failure either.
  if (outcome.is(fsys::Outcome::Condition::Missing)) return FileOutcome::Gone;
  std::string& line = out.next();
  appendFileLine(line, shownPath, entry.name, fileMs, outcome, displayNames_, dryRun_);
  if (dryRun_)
    appendForetoldReason(line, extension, alwaysPurged, dateType_, age, daysToKeep_.value_or(0));
  out.commit(outcome.ok() ? LineKind::Deleted : LineKind::Failed);
  return outcome.ok() ? FileOutcome::Gone : kStays;
}

}  // namespace purge
