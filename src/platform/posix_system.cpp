// The system facts on POSIX systems with XDG folders and glibc.
#include <malloc.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>

#include "platform/system.h"
#include "util/utf8.h"

namespace mewrix::platform {

namespace {
const char* usable_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v || !utf8::is_valid(v)) return nullptr;
  return v;
}
}  // namespace

std::filesystem::path user_config_dir() {
  if (const char* xdg = usable_env("XDG_CONFIG_HOME")) return xdg;
  if (const char* home = usable_env("HOME")) return std::filesystem::path(home) / ".config";
  return ".";
}

std::filesystem::path user_cache_dir() {
  if (const char* xdg = usable_env("XDG_CACHE_HOME"); xdg && xdg[0] == '/') return xdg;
  if (const char* home = usable_env("HOME")) return std::filesystem::path(home) / ".cache";
  return ".";
}

std::filesystem::path user_data_dir() {
  if (const char* xdg = usable_env("XDG_DATA_HOME"); xdg && xdg[0] == '/') return xdg;
  if (const char* home = usable_env("HOME")) return std::filesystem::path(home) / ".local" / "share";
  return ".";
}

std::string system_locale_name() {
  // The locale variables in their order of precedence; blank values and the plain
  // "C"/"POSIX" locales name no language.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !utf8::is_valid(v)) continue;
    std::string_view sv(v);
    if (utf8::trim(sv).empty()) continue;
    std::string lower = utf8::ascii_lower(sv);
    if (lower == "c" || lower == "posix") continue;
    return std::string(sv);
  }
  return "";
}

std::filesystem::path executable_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path{} : p;
}

void release_free_memory() { malloc_trim(0); }

void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  std::error_code ec;
  auto modified = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return FileStamp{modified, static_cast<std::uintmax_t>(st.st_size), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace mewrix::platform
