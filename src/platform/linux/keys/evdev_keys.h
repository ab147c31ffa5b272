#pragma once
// Linux evdev key codes to the Windows virtual-key codes and set-1 scan codes the
// pages expect. Keys of the typing block that carry a Latin letter in the active
// layout take that letter's virtual key, as Windows does; the digit row stays
// digits; everything else goes by position.
#include <cstdint>
#include <optional>

namespace mewrix::platform::xkeys {

struct WindowsKey {
  std::uint32_t vk = 0;
  std::uint32_t scan = 0;  // without the E0 prefix
  bool extended = false;   // E0-prefixed
  bool operator==(const WindowsKey&) const = default;
};

// The key by position alone; none for codes Windows has no key for.
std::optional<WindowsKey> positional_key(std::uint32_t evdev_code);

// `layout_char`: the unshifted character of the key in the active layout when it
// is an ASCII letter or digit, else 0.
std::optional<WindowsKey> translate_evdev_key(std::uint32_t evdev_code, char32_t layout_char);

// Calls `fn(evdev_code)` for each code whose positional key is `vk` (the
// generic Shift, Control and Alt codes match both sides).
template <class Fn>
void for_each_evdev_code_of_vk(std::uint32_t vk, Fn&& fn) {
  for (std::uint32_t code = 1; code < 256; ++code) {
    auto k = positional_key(code);
    if (!k) continue;
    std::uint32_t v = k->vk;
    bool match = v == vk || (vk == 16 && (v == 0xA0 || v == 0xA1)) || (vk == 17 && (v == 0xA2 || v == 0xA3)) ||
                 (vk == 18 && (v == 0xA4 || v == 0xA5));
    if (match) fn(code);
  }
}

}  // namespace mewrix::platform::xkeys
