// Process entry: picks the run mode, nothing else.
#include "core/startup.h"

int main(int argc, char** argv) { return mewrix::core::run(argc, argv); }
