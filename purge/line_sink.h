#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace purge {

// What a line of a pass tells.
enum class LineKind : unsigned char {
  Deleted,           // a file deleted (in a dry run: that would be, and why)
  Failed,            // a file the system refused to delete, with its reason
  Skipped,           // a folder passed over, with why
  FolderRemoved,     // an emptied folder removed (in a dry run: that would be)
  FolderNotRemoved,  // an emptied folder the system refused to remove, with why
  NotCreated,        // a configured folder that is missing and could not be made
  BaseDirectory,     // a configured name that is the base directory, never cleaned
  FolderCreated,     // dry run: a missing configured folder the clean creates
  AccessChange,      // dry run: a folder whose permissions the clean changes first
};
// How many kinds there are (AccessChange stays the last).
inline constexpr std::size_t kLineKindCount = static_cast<std::size_t>(LineKind::AccessChange) + 1;

// Whether the window's log shows lines of that kind. The removal of an
// emptied folder is no line of the memo's, and neither is a configured
// folder left missing or made: the window's log says what was deleted or
// passed over.
constexpr bool shownInMemo(LineKind kind) {
  return kind != LineKind::FolderRemoved && kind != LineKind::NotCreated &&
         kind != LineKind::FolderCreated;
}

// Where the lines of a pass go: every line, with its kind, in log order, on
// the thread that runs the pass, soon after its file or folder was dealt
// with. Whatever batching a reader wants is the sink's own.
//
// An exception from line() stops the pass: no deletion begins after it. The
// lines of what was done meanwhile still come (a sink that failed says where
// they went), and the pass then raises that first exception.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void line(LineKind kind, std::string_view text) = 0;
  // The pass goes on without a line for now: lines held for a while may go.
  virtual void idle() {}
  // The pass waits or has ended: every line held goes now.
  virtual void flush() {}
};

// When lines a sink holds for a slow reader are due, besides a full batch:
// once the first of them has waited a tenth of a second. Lines come far
// faster than that, so the clock is read every 64 lines only.
class HeldLines {
 public:
  // Called with each line taken in; `held` counts them, this one included.
  void took(std::size_t held) {
    if (held == 1) since_ = std::chrono::steady_clock::now();
  }
  // Whether the `held` lines have waited long enough, as a line comes.
  bool dueAt(std::size_t held) const { return (held & 63) == 0 && waited(); }
  // Whether the lines held since the first have waited long enough.
  bool waited() const { return std::chrono::steady_clock::now() - since_ >= kLatency; }

 private:
  static constexpr auto kLatency = std::chrono::milliseconds(100);
  std::chrono::steady_clock::time_point since_;
};

}  // namespace purge
