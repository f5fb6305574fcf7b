#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "purge/line_sink.h"

namespace purge {

// The window's side of a pass's lines: the memo's lines in slices, end to
// end, each ending in "\n", handed to take() at most a batch at a time and
// as soon as a line has waited a tenth of a second. A window takes lines far
// more slowly than a clean on many threads writes them, and a call per line
// would cost more than the line.
class MemoSlices : public LineSink {
 public:
  explicit MemoSlices(std::function<void(std::string_view lines)> take);

  // The most lines in one slice (at least one).
  void setBatch(std::size_t lines) { batch_ = lines > 0 ? lines : 1; }

  void line(LineKind kind, std::string_view text) override;
  void idle() override;
  void flush() override;

 private:
  std::function<void(std::string_view)> take_;
  std::string text_;
  std::size_t lines_ = 0;
  std::size_t batch_ = 16384;
  HeldLines held_;
};

}  // namespace purge
