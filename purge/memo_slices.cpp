#include "purge/memo_slices.h"

#include <utility>

namespace purge {
namespace {

// How long a line may wait before the memo is given what there is.
constexpr auto kLatency = std::chrono::milliseconds(100);

}  // namespace

MemoSlices::MemoSlices(std::function<void(std::string_view)> take) : take_(std::move(take)) {}

void MemoSlices::line(LineKind kind, std::string_view text) {
  if (!shownInMemo(kind)) return;
  if (lines_ == 0) since_ = std::chrono::steady_clock::now();
  text_.append(text).push_back('\n');
  // The clock is read every 64 lines only: lines come far faster than that.
  if (++lines_ >= batch_ ||
      ((lines_ & 63) == 0 && std::chrono::steady_clock::now() - since_ >= kLatency))
    flush();
}

void MemoSlices::idle() {
  if (lines_ > 0 && std::chrono::steady_clock::now() - since_ >= kLatency) flush();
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
