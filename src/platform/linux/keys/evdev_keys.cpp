#include "platform/linux/keys/evdev_keys.h"

#include <array>

namespace mewrix::platform::xkeys {

namespace {
struct Entry {
  std::uint16_t vk;
  std::uint8_t scan;
  bool ext;
};

// Indexed by evdev code; vk 0 means no Windows key.
constexpr std::array<Entry, 256> make_table() {
  std::array<Entry, 256> t{};
  auto set = [&](int code, int vk, int scan, bool ext = false) {
    t[code] = Entry{std::uint16_t(vk), std::uint8_t(scan), ext};
  };
  // Codes 1..88 of the main block equal their set-1 scan codes.
  set(1, 0x1B, 1);
  const int digits[] = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30};
  for (int i = 0; i < 10; ++i) set(2 + i, digits[i], 2 + i);
  set(12, 0xBD, 12);
  set(13, 0xBB, 13);
  set(14, 0x08, 14);
  set(15, 0x09, 15);
  const char row1[] = "QWERTYUIOP";
  for (int i = 0; i < 10; ++i) set(16 + i, row1[i], 16 + i);
  set(26, 0xDB, 26);
  set(27, 0xDD, 27);
  set(28, 0x0D, 28);
  set(29, 0xA2, 29);
  const char row2[] = "ASDFGHJKL";
  for (int i = 0; i < 9; ++i) set(30 + i, row2[i], 30 + i);
  set(39, 0xBA, 39);
  set(40, 0xDE, 40);
  set(41, 0xC0, 41);
  set(42, 0xA0, 42);
  set(43, 0xDC, 43);
  const char row3[] = "ZXCVBNM";
  for (int i = 0; i < 7; ++i) set(44 + i, row3[i], 44 + i);
  set(51, 0xBC, 51);
  set(52, 0xBE, 52);
  set(53, 0xBF, 53);
  set(54, 0xA1, 54);
  set(55, 0x6A, 55);
  set(56, 0xA4, 56);
  set(57, 0x20, 57);
  set(58, 0x14, 58);
  for (int i = 0; i < 10; ++i) set(59 + i, 0x70 + i, 59 + i);  // F1..F10
  set(69, 0x90, 69, true);                                     // Num Lock
  set(70, 0x91, 70);
  const int pad[] = {0x67, 0x68, 0x69, 0x6D, 0x64, 0x65, 0x66, 0x6B, 0x61, 0x62, 0x63, 0x60, 0x6E};
  for (int i = 0; i < 13; ++i) set(71 + i, pad[i], 71 + i);  // keypad 7..0 and the point
  set(86, 0xE2, 86);                                         // the extra key of ISO keyboards
  set(87, 0x7A, 87);
  set(88, 0x7B, 88);
  set(96, 0x0D, 0x1C, true);  // keypad Enter
  set(97, 0xA3, 0x1D, true);
  set(98, 0x6F, 0x35, true);
  set(99, 0x2C, 0x37, true);
  set(100, 0xA5, 0x38, true);
  set(102, 0x24, 0x47, true);
  set(103, 0x26, 0x48, true);
  set(104, 0x21, 0x49, true);
  set(105, 0x25, 0x4B, true);
  set(106, 0x27, 0x4D, true);
  set(107, 0x23, 0x4F, true);
  set(108, 0x28, 0x50, true);
  set(109, 0x22, 0x51, true);
  set(110, 0x2D, 0x52, true);
  set(111, 0x2E, 0x53, true);
  set(113, 0xAD, 0x20, true);
  set(114, 0xAE, 0x2E, true);
  set(115, 0xAF, 0x30, true);
  set(119, 0x13, 0x45);
  set(125, 0x5B, 0x5B, true);
  set(126, 0x5C, 0x5C, true);
  set(127, 0x5D, 0x5D, true);
  set(163, 0xB0, 0x19, true);
  set(164, 0xB3, 0x22, true);
  set(165, 0xB1, 0x10, true);
  set(166, 0xB2, 0x24, true);
  for (int i = 0; i < 12; ++i) set(183 + i, 0x7C + i, i < 11 ? 0x64 + i : 0x76);  // F13..F24
  return t;
}
constexpr auto kTable = make_table();

bool in_typing_block(std::uint32_t c) {
  return (c >= 16 && c <= 27) || (c >= 30 && c <= 41) || (c >= 43 && c <= 53) || c == 12 || c == 13 || c == 86;
}
}  // namespace

std::optional<WindowsKey> positional_key(std::uint32_t code) {
  if (code >= kTable.size() || kTable[code].vk == 0) return std::nullopt;
  return WindowsKey{kTable[code].vk, kTable[code].scan, kTable[code].ext};
}

std::optional<WindowsKey> translate_evdev_key(std::uint32_t code, char32_t ch) {
  auto key = positional_key(code);
  if (!key) return std::nullopt;
  if (in_typing_block(code)) {
    if (ch >= U'a' && ch <= U'z') key->vk = std::uint32_t(ch - U'a' + 'A');
    else if (ch >= U'A' && ch <= U'Z') key->vk = std::uint32_t(ch);
  }
  return key;
}

}  // namespace mewrix::platform::xkeys
