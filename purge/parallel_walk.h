#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "purge/purger.h"
#include "purge/purger_internal.h"

namespace purge {

// The lines the workers may hold that are not yet handed on: past this many,
// a worker waits before its next file until the sink has caught up. A clean
// cut short (a failed write, a signal) then has at most about this many
// deletions to name after the fact.
inline constexpr std::size_t kLinesAhead = 32768;

// One pass over its top folders on several threads. The pass thread opens
// the top folders in configured order and hands the lines on in walk order;
// the workers walk, and a folder's subfolders may go to other workers. A top
// folder that lies in one still being walked (or is one, repeated) waits for
// it, so no two walks meet, and the disk and the log come out as one thread
// leaves them.
//
// It stops one way: any thread that fails sets the purger's stop flag, which
// every walk looks at before each entry and each deletion; the pass thread
// then hands on the lines of what was done and raises the first error.
//
// The lines not yet handed on are bounded: a worker that has got that far
// ahead of the sink waits before its next file, except the one walking the
// folder whose lines are next, which hands them on in slices as it goes. When
// that folder waits in the queue, the pass thread walks it itself.
class ParallelWalk {
 public:
  ParallelWalk(Purger& purger, unsigned workers);
  ~ParallelWalk();
  ParallelWalk(const ParallelWalk&) = delete;
  ParallelWalk& operator=(const ParallelWalk&) = delete;

  // The next top folder (pass thread).
  void add(const std::string& path, bool clean);
  // Hands on every line until all top folders are done; raises the first
  // error of any thread (pass thread).
  void finish();

  // Gives the listed subfolder of node to a worker, opened through folder
  // (the node's own, walked by the calling thread). The lines that follow go
  // to the returned segment; null when it is to be walked here instead.
  // skipped says it could not be opened (its line is written).
  Purger::Lines* spawn(Purger::Node& node, fsys::Folder& folder, const fsys::Entry& entry,
                       const std::string& nativePath, const std::string& shownPath, bool& skipped);

  // Before each file of node's walk, whose lines go to out: waits while the
  // lines not yet handed on are too many, unless node's lines are next;
  // returns where the lines go on.
  Purger::Lines* pace(Purger::Node& node, Purger::Lines* out);
  // Removes node's given-away subfolders that are done (its walking thread).
  void tend(Purger::Node& node);

 private:
  struct TopState {
    Purger::Top top;
    Purger::Lines before;  // its resolution and opening
    Purger::Lines after;   // its end: removal or creation
    Purger::Node* node = nullptr;
    bool done = false;  // guarded
  };
  enum class Stage { Before, Walk, After };

  template <typename Body>
  void onPassThread(Body&& body);
  // Top i, from any thread.
  TopState& topAt(std::size_t i);
  void start(std::size_t i);
  void finishTop(std::size_t i);
  void work();
  // Walks node on this thread, then finishes it and what it completes.
  void runNode(Purger::Node* node);
  void finishNode(Purger::Node* node);
  // Removes child, done, through parent's folder; true when that ends parent.
  bool removeDone(Purger::Node& parent, Purger::Node* child);
  // Ends node's open segment so that its lines can go (its walking thread).
  Purger::Lines* seal(Purger::Node& node);
  // The node whose lines are next, when it still waits in the queue: taken
  // out of it.
  Purger::Node* takeQueuedHead();
  bool emitAvailable();
  template <typename Done>
  void emitUntil(Done done);

  Purger& purger_;
  const std::thread::id passThread_ = std::this_thread::get_id();
  const unsigned maxInFlight_;
  std::vector<std::thread> threads_;
  std::atomic<unsigned> inFlight_ = 0;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool shutdown_ = false;
  std::uint64_t version_ = 0;  // moves whenever a segment is sealed or a top is done
  std::deque<Purger::Node*> queue_;
  // Lines the workers wrote that are not yet handed on, and the node the
  // pass thread waits for (its open segment is next).
  std::atomic<std::size_t> unwritten_ = 0;
  std::atomic<Purger::Node*> head_ = nullptr;
  std::condition_variable room_;
  std::mutex removing_;  // held for a removal through a folder whose walk is done
  std::vector<std::unique_ptr<Purger::Node>> nodes_;
  std::deque<TopState> tops_;
  std::size_t startedTops_ = 0;
  std::exception_ptr error_;

  // Where the memo has got to (pass thread only, under the lock for the nodes).
  std::size_t emitTop_ = 0;
  Stage stage_ = Stage::Before;
  std::vector<std::pair<Purger::Node*, std::size_t>> stack_;
  // The last line handed on: a segment that continues the one before is
  // packed against it.
  std::string lastLine_;
};

}  // namespace purge
