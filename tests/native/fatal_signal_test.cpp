#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "platform/system.h"

namespace {

// A crash is told on standard error with its stack, and the process still ends
// by the signal that crashed it (so whoever waits for it sees the crash).
TEST(FatalSignals, ACrashIsToldAndEndsTheProcessByItsSignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS}) {
    EXPECT_EXIT(
        {
          mewrix::platform::report_fatal_signals();
          std::raise(sig);
        },
        ::testing::KilledBySignal(sig), "mewrix: fatal signal " + std::to_string(sig) + "\n.*\\[0x[0-9a-f]+\\]")
        << sig;
  }
}

}  // namespace
