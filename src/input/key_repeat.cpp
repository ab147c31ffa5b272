#include "input/key_repeat.h"

#include <algorithm>

namespace mewrix::input {

namespace {
// The physical key: its virtual key may follow the layout between press and release.
bool same_key(const platform::RawKeyRecord& a, const platform::RawKeyRecord& b) {
  return a.scan == b.scan && a.extended == b.extended;
}
}  // namespace

void KeyRepeater::key(const platform::RawKeyRecord& r, std::int64_t now_ms) {
  if (!r.down) {
    if (held_ && same_key(*held_, r)) held_.reset();
    return;
  }
  // A press ends the repeat of the key held before; it repeats itself when the desktop says so.
  held_.reset();
  if (!r.repeat) return;
  held_ = r;
  next_at_ = now_ms + std::int64_t(r.repeat->delay_ms);
}

std::int64_t KeyRepeater::due_in_ms(std::int64_t now_ms) const {
  if (!held_) return -1;
  return std::max<std::int64_t>(next_at_ - now_ms, 0);
}

std::optional<platform::RawKeyRecord> KeyRepeater::take_due(std::int64_t now_ms) {
  if (!held_ || now_ms < next_at_) return std::nullopt;
  std::int64_t interval = std::max<std::int64_t>(held_->repeat->interval_ms, 1);
  next_at_ += interval;
  if (next_at_ <= now_ms) next_at_ = now_ms + interval;
  return held_;
}

}  // namespace mewrix::input
