// Translation of Linux key codes to Windows virtual keys and scan codes.
#include <gtest/gtest.h>

#include <set>

#include "platform/linux/keys/evdev_keys.h"

using namespace mewrix::platform::xkeys;

namespace {

TEST(InputKeys, EvdevTranslationTable) {
  struct Case {
    std::uint32_t code;
    char32_t layout;
    WindowsKey key;
  } cases[] = {
      {30, U'a', {65, 30, false}},  // A on QWERTY
      {16, U'a', {65, 16, false}},  // the Q position on AZERTY types a: VK_A, scan of the position
      {30, U'q', {81, 30, false}},  {39, U'm', {77, 39, false}},  // AZERTY m on the semicolon position
      {30, 0, {65, 30, false}},                                   // a non-Latin layout: by position
      {2, U'&', {49, 2, false}},                                  // the digit row stays digits
      {2, 0, {49, 2, false}},       {28, 0, {13, 28, false}},     // Enter
      {96, 0, {13, 28, true}},                                    // keypad Enter: Enter with the extended flag
      {29, 0, {0xA2, 29, false}},   {97, 0, {0xA3, 29, true}},
      {56, 0, {0xA4, 56, false}},   {100, 0, {0xA5, 56, true}},
      {42, 0, {0xA0, 42, false}},   {54, 0, {0xA1, 54, false}},
      {57, 0, {32, 57, false}},     {68, 0, {121, 68, false}},  // F10
      {88, 0, {123, 88, false}},                                // F12
      {105, 0, {37, 75, true}},                                 // Left arrow
      {111, 0, {46, 83, true}},                                 // Delete
      {71, 0, {0x67, 71, false}},                               // keypad 7
      {98, 0, {0x6F, 53, true}},                                // keypad divide
      {125, 0, {0x5B, 0x5B, true}},                             // left Windows key
      {86, 0, {0xE2, 86, false}},   {1, 0, {27, 1, false}},
      {57, U'a', {32, 57, false}},  // letters only apply to the typing block
  };
  for (auto& c : cases) {
    auto k = translate_evdev_key(c.code, c.layout);
    ASSERT_TRUE(k) << c.code;
    EXPECT_EQ(*k, c.key) << c.code;
  }
  EXPECT_FALSE(translate_evdev_key(0, 0));
  EXPECT_FALSE(translate_evdev_key(240, 0));
  EXPECT_FALSE(translate_evdev_key(100000, 0));
}

TEST(InputKeys, GenericModifiersMatchBothSides) {
  auto codes = [](std::uint32_t vk) {
    std::set<std::uint32_t> out;
    for_each_evdev_code_of_vk(vk, [&](std::uint32_t c) { out.insert(c); });
    return out;
  };
  EXPECT_EQ(codes(18), (std::set<std::uint32_t>{56, 100}));
  EXPECT_EQ(codes(16), (std::set<std::uint32_t>{42, 54}));
  EXPECT_EQ(codes(13), (std::set<std::uint32_t>{28, 96}));
  EXPECT_EQ(codes(0xA4), (std::set<std::uint32_t>{56}));
}

}  // namespace
