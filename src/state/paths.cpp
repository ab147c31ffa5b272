#include "state/paths.h"

#include <cstdlib>
#include <string>

#include "util/utf8.h"

namespace mewrix::state {

namespace {
const char* usable_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v || !utf8::is_valid(v)) return nullptr;
  return v;
}
}  // namespace

std::filesystem::path app_data_dir() {
  std::filesystem::path base;
  if (const char* xdg = usable_env("XDG_CONFIG_HOME")) {
    base = xdg;
  } else if (const char* home = usable_env("HOME")) {
    base = std::filesystem::path(home) / ".config";
  } else {
    base = ".";
  }
  return base / "mewrix-cat-pet";
}

std::filesystem::path settings_path() { return app_data_dir() / "settings.json"; }

}  // namespace mewrix::state
