#pragma once
// Shared bits of the libFuzzer harnesses.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace mewrix::fuzz {

// A condition the code promises: when it does not hold, the fuzzer reports the
// input as a crash.
inline void require(bool holds) {
  if (!holds) std::abort();
}

// Points XDG_CONFIG_HOME at a fresh folder (on a memory file system when there
// is one, so saves stay fast), removed again when the fuzzer ends, and returns
// the program's data folder inside it.
inline std::filesystem::path private_config_home() {
  static std::filesystem::path home;
  std::filesystem::path base =
      std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
  std::string templ = (base / "mewrix-fuzz-XXXXXX").string();
  const char* dir = ::mkdtemp(templ.data());
  if (!dir) std::abort();
  home = dir;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  });
  ::setenv("XDG_CONFIG_HOME", dir, 1);
  return home / "mewrix-cat-pet";
}

}  // namespace mewrix::fuzz
