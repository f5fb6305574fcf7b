#pragma once

#include <string>

namespace purge {

// What the purge reads of the window (its lines go to a LineSink). The date type and the days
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
};

}  // namespace purge
