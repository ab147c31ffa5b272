// Process entry: picks the run mode, nothing else.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fputs("mewrix: the desktop start-up is not built yet\n", stderr);
  return 0;
}
