#include "core/startup.h"

#include <cstdio>

namespace mewrix::core {

// Stand-in until the desktop start-up exists: the windowless modes work without it.
int run(int, char**) {
  std::fputs("mewrix: the desktop start-up is not built yet\n", stderr);
  return 0;
}

}  // namespace mewrix::core
