// Entry of the desktop part: the pet with its windows, tray, servers and updater.
// Built as a shared object that the executable carries and loads for a normal
// start only (see entry/desktop_loader.cpp). It is whole in itself: it needs
// nothing from the executable and shows nothing but this one function, so it
// never shares state with the executable's own copies of the lower libraries.
#include "app/startup.h"

extern "C" __attribute__((visibility("default"))) int mewrix_desktop_main(int argc, char** argv) {
  return mewrix::app::run(argc, argv);
}
