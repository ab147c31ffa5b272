#include "platform/linux/web_memory.h"

#include <gtest/gtest.h>

namespace {

using mewrix::platform::linuxdesk::kPageMemoryPressure;

enum class Band { Keeps, KeepsLess, ReleasesAll };

Band band_of(double footprint_mb) {
  const auto& p = kPageMemoryPressure;
  if (footprint_mb > p.strict * p.limit_mb) return Band::ReleasesAll;
  if (footprint_mb > p.conservative * p.limit_mb) return Band::KeepsLess;
  return Band::Keeps;
}

// The resting pet's web process (what it allocated, MiB, as measured after typing
// and a rest) keeps less than the engine would, without being made to release
// everything at every check; only a runaway page is.
TEST(WebMemoryPressure, RestingPetKeepsLessWithoutReleasingAtEveryCheck) {
  struct Case {
    const char* page;
    double footprint_mb;
    Band band;
  } cases[] = {
      {"2D pet at rest", 70, Band::KeepsLess},
      {"2D pet after long typing", 100, Band::KeepsLess},
      {"3D pet at rest", 118, Band::KeepsLess},
      {"3D pet while its scene loads", 160, Band::KeepsLess},
      {"a page grown past any pet", 400, Band::ReleasesAll},
  };
  for (const Case& c : cases) EXPECT_EQ(band_of(c.footprint_mb), c.band) << c.page;
}

TEST(WebMemoryPressure, NeverEndsThePageForItsSize) {
  EXPECT_EQ(kPageMemoryPressure.kill, 0);
  EXPECT_LT(kPageMemoryPressure.conservative, kPageMemoryPressure.strict);
  EXPECT_GT(kPageMemoryPressure.poll_seconds, 0);
}

// Each check reads the whole process's memory map on the page's main thread,
// tens of milliseconds in a pet's web process, in front of whatever key or frame
// comes meanwhile: no more often than the engine checks by itself.
TEST(WebMemoryPressure, ChecksNoMoreOftenThanTheEngineByItself) {
  constexpr double engine_default_poll_seconds = 30;
  EXPECT_GE(kPageMemoryPressure.poll_seconds, engine_default_poll_seconds);
}

}  // namespace
