#include <gtest/gtest.h>

#include "platform/linux/pointer_cache.h"

namespace {

using mewrix::platform::x11::pointer_look_ms;

// How long the hook thread waits before it looks at the pointer, by how many
// looks in a row found it still.
TEST(PointerLook, LooksOftenWhileThePointerMovesAndRarelyOnceItRests) {
  struct Case {
    bool watching;
    int still_looks;
    int wait_ms;
  } cases[] = {
      // clang-format off
      {false, 0, -1},     // the mouse unwatched: no look at all
      {false, 500, -1},
      {true, 0, 50},      // just moved or pressed
      {true, 19, 50},
      {true, 20, 250},    // rested a second
      {true, 59, 250},
      {true, 60, 1000},   // rested ten seconds more
      {true, 1000, 1000},
      // clang-format on
  };
  for (const auto& c : cases)
    EXPECT_EQ(pointer_look_ms(c.watching, c.still_looks), c.wait_ms) << c.watching << " " << c.still_looks;
}

}  // namespace
