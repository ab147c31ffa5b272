#pragma once
// Auto-repeat of a held key, for hooks that never report repeats themselves: the
// press again after the desktop's delay and then at its interval, until the key
// is released or another key is pressed. Times are the caller's monotonic
// milliseconds, so virtual time drives it in tests.
#include <cstdint>
#include <optional>

#include "platform/input_hooks.h"

namespace mewrix::input {

class KeyRepeater {
 public:
  // Every hooked key record, in order.
  void key(const platform::RawKeyRecord& record, std::int64_t now_ms);
  // Milliseconds until the next repeat (0 when due), -1 when no key repeats.
  std::int64_t due_in_ms(std::int64_t now_ms) const;
  // The repeated press when one is due; at most one per call, so a late wake-up
  // gives one repeat rather than a burst.
  std::optional<platform::RawKeyRecord> take_due(std::int64_t now_ms);
  void cancel() { held_.reset(); }

 private:
  std::optional<platform::RawKeyRecord> held_;
  std::int64_t next_at_ = 0;
};

}  // namespace mewrix::input
