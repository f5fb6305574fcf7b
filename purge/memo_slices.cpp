#include "purge/memo_slices.h"

#include <utility>

namespace purge {
MemoSlices::MemoSlices(std::function<void(std::string_view)> take) : take_(std::move(take)) {}

void MemoSlices::line(LineKind kind, std::string_view text) {
  if (!shownInMemo(kind)) return;
  text_.append(text).push_back('\n');
  held_.took(++lines_);
  if (lines_ >= batch_ || held_.dueAt(lines_)) flush();
}

void MemoSlices::idle() {
  if (lines_ > 0 && held_.waited()) flush();
}

void MemoSlices::flush() {
  if (lines_ == 0) return;
  lines_ = 0;
  take_(text_);
  text_.clear();
  // A long pass leaves no large buffer behind.
  if (text_.capacity() > (std::size_t{1} << 20)) text_ = std::string();
}

}  // namespace purge
