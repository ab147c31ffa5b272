#pragma once
// The rules behind the POSIX answers of platform/system.h that can be checked
// without changing the process: what the kernel's link to the running executable
// means once that file was replaced.
#include <filesystem>

namespace mewrix::platform {

// The running executable's path from the text of /proc/self/exe. Once the file
// was replaced while the program runs (an upgrade, a rebuild, a copy moved over
// it) the text ends in " (deleted)": the path without it is the one to start
// next time when a file stands there again, and empty (unknown) when nothing
// does, so nobody writes down a path to nothing.
std::filesystem::path executable_from_link(const std::filesystem::path& link);

}  // namespace mewrix::platform
