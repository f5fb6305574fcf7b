#pragma once

#include <string>
#include <vector>

namespace purge {

// What the purge reads and writes of the window. Read at the moment of use,
// never cached: the date type for every file, the days to keep for every file
// whose age is compared.
class PurgeControls {
 public:
  virtual ~PurgeControls() = default;
  // The item index of the date-type radio group: 0 creation date, 1
  // modification date, -1 no item selected.
  virtual int dateTypeIndex() const = 0;
  // The text of the days-to-keep edit box.
  virtual std::string daysToKeepText() const = 0;
  // Appends the lines, in order, each as a new last line of the log memo.
  // Never throws.
  virtual void appendLogLines(const std::vector<std::string>& lines) = 0;
};

}  // namespace purge
