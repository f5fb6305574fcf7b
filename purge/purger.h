#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/fs/file_system.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"
#include "platform/time/file_time.h"
#include "purge/line_sink.h"
#include "purge/purge_controls.h"
#include "settings/folder_set.h"

namespace purge {

class ParallelWalk;

// What ends a pass, by kind, each with the message the window's box shows.
// The days-to-keep text is no integer: the pass stopped at the first file
// that needed it.
class DaysToKeepError : public EConvertError {
 public:
  using EConvertError::EConvertError;
};
// A file date could not be encoded: that file stayed, the pass went on.
class FileDateError : public EConvertError {
 public:
  using EConvertError::EConvertError;
};

// Whether a configured folder name, taken below the base directory, names
// the base directory itself ("", ".", "a/.."), which is never cleaned: by its
// text, as the purge resolves it.
bool NamesBaseDirectory(std::string_view name);

// The folder purge and the clean passes. Everything it touches comes in by
// reference and must outlive it; it keeps nothing between passes.
//
// Nothing outside the base directory is touched: a path that does not lie
// below BaseDir, or leads out of it through "..", is neither purged nor
// created, and BaseDir itself is never purged. No link is followed below
// BaseDir, and a walk stays on the file system of the folder it was given.
class Purger {
 public:
  Purger(PurgeControls& controls, const settings::FolderSet& folders, const Clock& clock,
         const UtcToLocal& utcToLocal, fsys::FileSystem& fileSystem);
  ~Purger();

  // Deletes the files of the tree that are older than the days to keep or carry
  // an always-purged extension, logging each, and removes the folders left
  // empty, path itself included. Throws DaysToKeepError when the days-to-keep
  // text is no integer (at the first file that needs it, ending the walk
  // there), and FileDateError "Invalid argument to date encode" after the walk
  // when a file date could not be encoded (that file is left in place).
  void PurgeFolder(const std::string& path);

  // Purges the folder, which stays in place (emptied, not removed), and
  // creates it when it was missing.
  void CleanCurrentFolder(const std::string& path);

  // CleanCurrentFolder on BaseDir + each configured name, in order. A date that
  // cannot be encoded is reported once, after the last folder.
  void CleanAllFolders();

  // Where the lines go; null for nowhere. The sink must outlive the passes.
  void setSink(LineSink* sink) { sink_ = sink; }
  // A flag another thread (or a signal handler) sets to stop the pass as a
  // failed line does: no deletion begins after it, every line of what was
  // done comes. Null for none.
  void setStopRequest(const std::atomic<bool>* request) { stopRequest_ = request; }
  // A dry run is the clean's own walk, over the same folders in the same
  // order, with every change left out: no file is deleted, no folder removed,
  // created or given other permissions, and no attribute is reset. Its lines
  // say what the clean would do, each file's line with why.
  void setDryRun(bool dryRun) { dryRun_ = dryRun; }

  // UTC to local with the bias in force now; milliseconds kept.
  TDateTime FileTimeToLocalDateTime(FileTime time) const;

  // The threads a pass walks on: 1 is the plain walk, 0 (the default) as
  // passWorkers decides from what the file system suggests.
  void setWorkers(unsigned workers) { workers_ = workers; }
  // For a pass whose days to keep is an integer.
  unsigned workersFor() const;

  // Whether the pass is stopping early: once it is, no walk begins another
  // deletion (one already begun may end).
  bool stopping() const {
    return stop_.load(std::memory_order_acquire) ||
           (stopRequest_ != nullptr && stopRequest_->load(std::memory_order_acquire));
  }

 private:
  friend class ParallelWalk;
  struct Target;
  struct Level;
  struct Top;
  struct Node;

 public:
  // Lines of a pass in log order, each with its kind. A sink of the purger's
  // own hands each line on at once; the others keep them packed, each as the
  // length it shares with the line before and the rest: on many threads a
  // clean writes lines far faster than the window takes them, and lines of
  // one folder share their folder's path.
  class Lines {
   public:
    explicit Lines(Purger* sink = nullptr) : sink_(sink) {}
    // The line to write: filled after next(), added by commit().
    std::string& next() {
      line_.clear();
      return line_;
    }
    void commit(LineKind kind);
    // Calls f(kind, line) with each packed line, in order, each made in
    // line, which must hold the last line of the Lines this one continues.
    template <typename F>
    void forEach(std::string& line, F&& f) const;
    // This one, still empty, comes right after before, which takes no more
    // lines: its first line is packed against before's last one, so that a
    // long line is held once, not once per slice.
    void continueFrom(Lines& before) {
      last_ = std::move(before.last_);
      before.release();
    }
    // Takes no more lines: only the packed ones stay.
    void release() {
      // Swapped, not assigned: an assigned empty string keeps the buffer.
      std::string().swap(line_);
      std::string().swap(last_);
    }
    // How many lines it holds.
    std::size_t size() const { return count_; }
    // Counts each line committed here there too.
    void countIn(std::atomic<std::size_t>* counter) { counter_ = counter; }
    std::atomic<std::size_t>* counter() const { return counter_; }

   private:
    Purger* sink_;
    std::atomic<std::size_t>* counter_ = nullptr;
    std::size_t count_ = 0;
    std::string packed_;
    std::string line_, last_;
  };

 private:
  // Resolves path below BaseDir; false when there is nothing to purge. A path
  // that leads outside the base directory says so in outside, one that names
  // the base directory itself in isBase.
  bool resolve(const std::string& path, Target& target, bool* outside = nullptr,
               bool* isBase = nullptr) const;
  bool resolveOrSay(const std::string& path, Target& target, Lines& out);
  unsigned workersFor(bool daysToKeepKnown) const;
  template <typename Body>
  void runPass(Body&& body);
  void purgeTargets(const std::vector<std::string>& paths, bool clean);
  bool baseDirectoryOpens(const Target& target, Lines& out);
  bool openTop(Top& top, Lines& out);
  void finishTop(Top& top, Lines& out);
  // The top folder's walk on this thread.
  void walk(Level top, Lines& out, ParallelWalk* parallel, Node* node, bool& topKept);
  std::unique_ptr<fsys::Folder> openSubfolder(fsys::Folder& parent, const fsys::Entry& entry,
                                              std::string_view shownFolder, Lines& out);
  bool saidUngranted(const fsys::OpenFailure& failure, std::string_view shownFolder, Lines& out);
  // False when the folder is not to be walked.
  bool prepareFolder(fsys::Folder& folder, std::string_view shownFolder, Lines& out);
  bool removeSubfolder(fsys::Folder& parent, const std::string& name, std::string_view shownFolder,
                       Lines& out);
  // What became of a file: gone, staying, or not touched because its folder
  // has left the tree.
  enum class FileOutcome { Gone, Stays, FolderLeft };
  FileOutcome examineFile(fsys::Folder& folder, const fsys::Entry& entry,
                          std::string_view shownPath, Lines& out);
  void noteSkipped(Lines& out, std::string_view shownFolder, const fsys::OpenFailure& failure);

  // The purger's own sink: hands the line on; the first failure stops the
  // pass and is raised at its end.
  template <typename Call>
  void callSink(Call&& call);
  void deliver(LineKind kind, std::string_view line);
  void sinkIdle();
  void sinkFlush();

  PurgeControls& controls_;
  const settings::FolderSet& folders_;
  const Clock& clock_;
  const UtcToLocal& utcToLocal_;
  fsys::FileSystem& systemFileSystem_;
  fsys::FileSystem* fileSystem_;  // the system's, or the dry run's over it

  unsigned workers_ = 0;
  bool dryRun_ = false;
  LineSink* sink_ = nullptr;
  const std::atomic<bool>* stopRequest_ = nullptr;

  // The pass thread's lines, handed on at once: every line reaches the sink
  // before a pass ends, also when the pass ends by an error.
  Lines direct_{this};
  std::exception_ptr sinkError_;  // the sink's first failure this pass

  // Taken once at the start of a pass: nothing can change them during it.
  int dateType_ = 1;
  std::optional<int> daysToKeep_;
  std::exception_ptr daysToKeepError_;  // raised at the first file that needs it

  text::DisplayNames displayNames_;  // made anew for each pass
  std::atomic<bool> dateEncodeFailed_ = false;
  // The one way a pass stops early on many threads: set when any thread
  // fails, looked at before every entry and every deletion.
  std::atomic<bool> stop_ = false;
  // The folders this pass made where there were none, by their names below
  // the base directory (Target's, each ended by the delimiter), and the
  // top folder the plain walk is in.
  std::set<std::string> made_;
  std::string walkKey_;
  // The base directory's state this pass: unknown, opens, or said not to.
  enum class BaseState { Unknown, Opens, Refused } baseState_ = BaseState::Unknown;
};

}  // namespace purge
