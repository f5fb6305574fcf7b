#include "purge/parallel_walk.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace purge {
namespace {

// Folders handed to workers and not yet done, per worker: enough that no
// worker waits for work, few enough that their handles stay a small part of
// the open-file budget (each holds one until its subfolders are done).
constexpr unsigned kFoldersPerWorker = 4;

// The folder whose lines are next hands them on this many at a time, and
// every so many files met in any case.
constexpr std::size_t kHeadSlice = 64;
constexpr unsigned kHeadFilesPerLook = 256;

// How long the pass thread or a paced worker waits before it looks again at
// the stop (a signal's stop comes with no wake-up).
constexpr auto kLatency = std::chrono::milliseconds(100);
constexpr auto kPaceLook = std::chrono::milliseconds(20);

}  // namespace

ParallelWalk::ParallelWalk(Purger& purger, unsigned workers)
    : purger_(purger), maxInFlight_(workers * kFoldersPerWorker) {
  threads_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

ParallelWalk::~ParallelWalk() {
  {
    std::lock_guard lock(mutex_);
    purger_.stop_ = true;  // a pass that ends early ends every walk
    shutdown_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

// An error on the pass thread stops the workers before their next entry.
template <typename Body>
void ParallelWalk::onPassThread(Body&& body) {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    purger_.stop_ = true;
    throw;
  }
}

void ParallelWalk::add(const std::string& path, bool clean) {
  onPassThread([&] {
    const std::size_t i = tops_.size();
    // Workers look a top up while the next one is added: a deque keeps its
    // elements in place, not its index.
    TopState& state = [&]() -> TopState& {
      std::lock_guard lock(mutex_);
      return tops_.emplace_back();
    }();
    state.top.clean = clean;
    state.top.resolved = purger_.resolveOrSay(path, state.top.target, state.before);
    if (state.top.resolved) {
      // Walks never meet: a folder inside one still being walked waits.
      for (std::size_t j = 0; j < i; ++j)
        if (tops_[j].top.resolved && tops_[j].top.target.overlaps(state.top.target))
          emitUntil([&] { return tops_[j].done; });
      start(i);
    } else {
      std::lock_guard lock(mutex_);
      state.done = true;
    }
    {
      std::lock_guard lock(mutex_);
      ++startedTops_;
    }
    emitAvailable();
  });
}

void ParallelWalk::finish() {
  onPassThread([&] {
    emitUntil([&] {
      return emitTop_ >= tops_.size() &&
             std::all_of(tops_.begin(), tops_.end(), [](const TopState& t) { return t.done; });
    });
    purger_.sinkFlush();
  });
  if (error_) std::rethrow_exception(error_);
}

Purger::Lines* ParallelWalk::spawn(Purger::Node& node, fsys::Folder& folder,
                                   const fsys::Entry& entry, const std::string& nativePath,
                                   const std::string& shownPath, bool& skipped) {
  skipped = false;
  if (!folder.canDetach() || inFlight_.load() >= maxInFlight_) return nullptr;
  auto child = folder.openDetached(entry);
  if (!child) {
    const fsys::OpenFailure failure = folder.lastOpenFailure();
    // No handle to spare for a walk of its own, or its owner's grant needed
    // first: walked here instead.
    if (failure.kind == fsys::OpenFailure::Kind::Later) return nullptr;
    purger_.noteSkipped(node.segments.back().lines, withoutDelimiter(shownPath), failure);
    skipped = true;
    return &node.segments.back().lines;
  }
  purger_.prepareFolder(*child, withoutDelimiter(shownPath), node.segments.back().lines);
  auto owned = std::make_unique<Purger::Node>();
  Purger::Node* made = owned.get();
  made->level = Purger::Level{std::move(child), entry.name, nativePath, shownPath};
  made->name = entry.name;
  made->shownFolder = std::string(withoutDelimiter(shownPath));
  made->parent = &node;
  made->top = node.top;
  made->segments.front().lines.countIn(&unwritten_);
  ++inFlight_;
  std::lock_guard lock(mutex_);
  nodes_.push_back(std::move(owned));
  made->key = node.key + fileNameKey(entry.name) + kPathDelimiter;
  made->made = node.made;
  made->order = node.order;
  made->order.push_back(static_cast<std::uint32_t>(node.segments.size() - 1));
  node.segments.back().child = made;
  node.segments.back().lines.release();
  node.segments.emplace_back();
  node.segments.back().lines.countIn(&unwritten_);
  node.sealed = node.segments.size() - 1;
  ++node.pending;
  queue_.push_back(made);
  ++version_;
  wake_.notify_all();
  return &node.segments.back().lines;
}

ParallelWalk::TopState& ParallelWalk::topAt(std::size_t i) {
  std::lock_guard lock(mutex_);
  return tops_[i];
}

// Opens top folder i (on the pass thread) and gives it to a worker.
void ParallelWalk::start(std::size_t i) {
  TopState& state = tops_[i];
  Purger::Top& top = state.top;
  if (!purger_.openTop(top, state.before)) {
    finishTop(i);
    return;
  }
  auto owned = std::make_unique<Purger::Node>();
  Purger::Node* node = owned.get();
  node->level = Purger::Level{std::move(top.folder), top.target.name, top.target.nativePath,
                              top.target.shownPath};
  node->name = top.target.name;
  node->shownFolder = std::string(top.target.shownFolder());
  node->top = i;
  node->order = {static_cast<std::uint32_t>(i)};
  node->key = top.target.key();
  if (!purger_.made_.empty())
    node->made = std::make_shared<const std::set<std::string>>(purger_.made_);
  node->segments.front().lines.countIn(&unwritten_);
  ++inFlight_;
  std::lock_guard lock(mutex_);
  nodes_.push_back(std::move(owned));
  state.node = node;
  queue_.push_back(node);
  wake_.notify_all();
}

void ParallelWalk::finishTop(std::size_t i) {
  TopState& state = topAt(i);
  purger_.finishTop(state.top, state.after);
  std::lock_guard lock(mutex_);
  state.done = true;
  ++version_;
  wake_.notify_all();
}

void ParallelWalk::work() {
  for (;;) {
    Purger::Node* node = nullptr;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return shutdown_ || !queue_.empty(); });
      if (queue_.empty()) return;
      // The folder first in walk order: its lines are due soonest, and the
      // others may not get far ahead of them.
      const auto first = std::min_element(
          queue_.begin(), queue_.end(),
          [](const Purger::Node* a, const Purger::Node* b) { return a->order < b->order; });
      node = *first;
      queue_.erase(first);
      node->taken = true;
    }
    runNode(node);
  }
}

void ParallelWalk::runNode(Purger::Node* node) {
  Purger::Lines* first = nullptr;
  {
    std::lock_guard lock(mutex_);
    first = &node->segments.front().lines;
  }
  node->walked = node->level.folder.get();
  bool kept = false;
  try {
    if (!purger_.stopping()) purger_.walk(std::move(node->level), *first, this, node, kept);
  } catch (...) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = std::current_exception();
    purger_.stop_ = true;
  }
  // The walk keeps its folder in node->folder however it ended; the
  // subfolders done meanwhile are removed through it here.
  std::vector<Purger::Node*> done;
  {
    std::lock_guard lock(mutex_);
    node->kept = kept;
    node->segments.back().lines.release();
    node->sealed = node->segments.size();
    node->listed = true;
    done.swap(node->removals);
    ++version_;
  }
  wake_.notify_all();
  bool last = false;
  for (Purger::Node* child : done) last = removeDone(*node, child);
  {
    std::lock_guard lock(mutex_);
    last = --node->pending == 0;
  }
  if (last) finishNode(node);
}

Purger::Lines* ParallelWalk::seal(Purger::Node& node) {
  Purger::Lines* out = nullptr;
  {
    std::lock_guard lock(mutex_);
    node.segments.emplace_back();
    // Handed on right after the one before: the slices of a deep folder hold
    // its path once.
    node.segments.back().lines.continueFrom(node.segments[node.segments.size() - 2].lines);
    node.segments.back().lines.countIn(&unwritten_);
    node.sealed = node.segments.size() - 1;
    out = &node.segments.back().lines;
    ++version_;
  }
  wake_.notify_all();
  return out;
}

Purger::Lines* ParallelWalk::pace(Purger::Node& node, Purger::Lines* out) {
  tend(node);
  const bool passThread = std::this_thread::get_id() == passThread_;
  if (head_.load(std::memory_order_acquire) == &node &&
      (out->size() >= kHeadSlice || (out->size() > 0 && ++node.paced % kHeadFilesPerLook == 0)))
    out = seal(node);  // its lines are next: they go as they come, in slices
  // The pass thread hands the lines on: it never waits for them. When the
  // folder whose lines are next waits in the queue (every worker waiting for
  // room), it walks that one first, as it would between its own folders.
  if (passThread) {
    emitAvailable();
    purger_.sinkIdle();
    if (Purger::Node* head = takeQueuedHead()) {
      purger_.sinkFlush();
      runNode(head);
    }
    return out;
  }
  // Too far ahead of the sink, a worker waits. The one whose lines are next
  // waits only for a sink that has not taken its earlier slices yet (a
  // stalled output): the lines of the others cannot go before its own.
  // Waiting, it still removes its subfolders that are done, as their lines
  // come before its own later ones.
  std::unique_lock lock(mutex_, std::defer_lock);
  while (unwritten_.load(std::memory_order_relaxed) >= kLinesAhead && !purger_.stopping()) {
    lock.lock();
    const bool next = head_.load(std::memory_order_relaxed) == &node;
    if (next && node.emitted + 1 >= node.sealed) break;
    room_.wait_for(lock, kPaceLook);
    lock.unlock();
    tend(node);
  }
  return out;
}

Purger::Node* ParallelWalk::takeQueuedHead() {
  std::lock_guard lock(mutex_);
  Purger::Node* head = head_.load(std::memory_order_relaxed);
  if (head == nullptr || head->taken) return nullptr;
  const auto at = std::find(queue_.begin(), queue_.end(), head);
  if (at == queue_.end()) return nullptr;
  queue_.erase(at);
  head->taken = true;
  return head;
}

// node and all below it are done: it is closed and removed when its walk
// emptied it, its line in its tail, then its parent may be done. While the
// parent is still being walked, its walking thread removes it (a folder is
// used by one thread while it lists).
void ParallelWalk::finishNode(Purger::Node* node) {
  for (;;) {
    node->folder.reset();
    --inFlight_;
    Purger::Node* parent = node->parent;
    if (parent == nullptr) {
      TopState& state = topAt(node->top);
      {
        std::lock_guard lock(mutex_);
        state.top.walked = true;
        state.top.kept = node->kept || node->childKept || !node->walkedOut;
      }
      finishTop(node->top);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      if (!parent->listed) {
        parent->removals.push_back(node);
        parent->removalsWaiting.store(true, std::memory_order_release);
        room_.notify_all();  // a paced parent removes it too
        return;
      }
    }
    if (!removeDone(*parent, node)) return;
    node = parent;
  }
}

bool ParallelWalk::removeDone(Purger::Node& parent, Purger::Node* child) {
  bool kept = false;
  {
    std::lock_guard lock(mutex_);
    kept = child->kept || child->childKept || !child->walkedOut || parent.leftTree;
  }
  bool removed = false;
  if (!kept) {
    // Once its walk is done, the threads that finish its subfolders remove
    // them one at a time: a folder serves one thread at once.
    std::lock_guard one(removing_);
    removed = purger_.removeSubfolder(*parent.walked, child->name, child->shownFolder, child->tail);
    child->tail.release();
  }
  std::lock_guard lock(mutex_);
  child->tailDone = true;
  // Done but for its lines: what names it goes (a node lives as long as the
  // pass, and these grow with its depth).
  std::string().swap(child->shownFolder);
  std::string().swap(child->key);
  std::vector<std::uint32_t>().swap(child->order);
  if (!removed) parent.childKept = true;
  ++version_;
  wake_.notify_all();
  return --parent.pending == 0;
}

void ParallelWalk::tend(Purger::Node& node) {
  if (!node.removalsWaiting.load(std::memory_order_acquire)) return;
  std::vector<Purger::Node*> done;
  {
    std::lock_guard lock(mutex_);
    done.swap(node.removals);
    node.removalsWaiting.store(false, std::memory_order_relaxed);
  }
  // Its own walk is not done: none of these ends it.
  for (Purger::Node* child : done) (void)removeDone(node, child);
}

// Hands on the lines that are ready, in walk order; true when it got any
// further.
bool ParallelWalk::emitAvailable() {
  bool progressed = false;
  for (;;) {
    Purger::Lines* ready = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (emitTop_ >= startedTops_) {
        return progressed;
      } else if (TopState& state = tops_[emitTop_]; stage_ == Stage::Before) {
        stage_ = Stage::Walk;
        ready = &state.before;
        if (state.node != nullptr) stack_.push_back({state.node, 0});
      } else if (stage_ == Stage::Walk) {
        if (stack_.empty()) {
          stage_ = Stage::After;
          continue;
        }
        auto& [node, at] = stack_.back();
        if (at < node->sealed) {
          Purger::Node::Segment& segment = node->segments[at++];
          node->emitted = at;
          if (node == head_.load(std::memory_order_relaxed)) room_.notify_all();
          ready = &segment.lines;
          if (segment.child != nullptr) stack_.push_back({segment.child, 0});
        } else if (!node->listed) {
          // Its walking thread hands these on in slices from now on.
          if (head_.exchange(node, std::memory_order_acq_rel) != node) room_.notify_all();
          return progressed;
        } else if (node->parent == nullptr) {
          stack_.pop_back();  // a top folder's end comes with the top
          progressed = true;
          continue;
        } else if (node->tailDone) {
          ready = &node->tail;
          stack_.pop_back();
        } else {
          return progressed;  // its removal comes as soon as all below it is done
        }
      } else {
        if (!state.done) return progressed;
        ready = &state.after;
        ++emitTop_;
        stage_ = Stage::Before;
      }
    }
    progressed = true;
    // Sealed: no other thread writes these lines any more.
    ready->forEach(lastLine_, [this](LineKind kind, std::string_view line) {
      purger_.direct_.next().assign(line);
      purger_.direct_.commit(kind);
    });
    if (std::atomic<std::size_t>* counter = ready->counter(); counter != nullptr) {
      const std::size_t n = ready->size();
      const std::size_t before = counter->fetch_sub(n, std::memory_order_relaxed);
      if (before >= kLinesAhead && before - n < kLinesAhead) {
        std::lock_guard lock(mutex_);  // so that no paced worker misses it
        room_.notify_all();
      }
    }
    // Exchanged, not assigned: an assigned empty string keeps its buffer,
    // and a node's segments live as long as the pass.
    (void)std::exchange(*ready, Purger::Lines());
  }
}

// Hands on what is ready until done() holds (asked under the lock); while
// nothing is ready, walks the folder whose lines are next if no worker has
// taken it, or waits for the workers.
template <typename Done>
void ParallelWalk::emitUntil(Done done) {
  for (;;) {
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(mutex_);
      if (done()) return;
      seen = version_;  // before looking, so that no change is missed
    }
    if (emitAvailable()) continue;
    // Whatever comes next may take long (a deletion that blocks, a folder
    // being listed): the sink hands on what it holds first.
    purger_.sinkFlush();
    if (Purger::Node* head = takeQueuedHead()) {
      runNode(head);
      continue;
    }
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, kLatency, [&] { return version_ != seen; });
  }
}

}  // namespace purge
