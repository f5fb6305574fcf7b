#pragma once

#include <string>
#include <string_view>

namespace purge {

// What the purge reads and writes of the window. The date type and the days
// to keep are read once at the start of each pass: the window takes no input
// during a pass, so they cannot change within it.
class PurgeControls {
 public:
  virtual ~PurgeControls() = default;
  // The item index of the date-type radio group: 0 creation date, 1
  // modification date, -1 no item selected.
  virtual int dateTypeIndex() const = 0;
  // The text of the days-to-keep edit box.
  virtual std::string daysToKeepText() const = 0;
  // Appends lines, each ending in "\n", in order, as new last lines of the
  // log memo. Called from the thread that runs the pass. Never throws.
  virtual void appendLog(std::string_view lines) = 0;
};

}  // namespace purge
