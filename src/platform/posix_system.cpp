// The system facts on POSIX systems with XDG folders and glibc.
#include <execinfo.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {
// Runs in the crashed thread: only calls that are safe in a signal handler
// (backtrace was called once beforehand, so it loads nothing here).
void tell_fatal_signal(int sig) {
  // The web engine installs handlers of its own in front of this one and calls
  // it for what is not theirs: the default comes back first, so the signal
  // raised at the end ends the process and does not come here again.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  char text[64] = "mewrix: fatal signal ";
  std::size_t n = 21;
  char digits[12];
  std::size_t d = 0;
  for (int v = sig; v > 0 && d < sizeof digits; v /= 10) digits[d++] = char('0' + v % 10);
  while (d > 0) text[n++] = digits[--d];
  text[n++] = '\n';
  (void)!::write(STDERR_FILENO, text, n);
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
  ::raise(sig);
}
}  // namespace

void report_fatal_signals() {
  void* warm[1];
  (void)::backtrace(warm, 1);
  struct sigaction sa {};
  sa.sa_handler = tell_fatal_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_NODEFER;
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::sigaction(sig, &sa, nullptr);
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  std::error_code ec;
  auto modified = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return FileStamp{modified, static_cast<std::uintmax_t>(st.st_size), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace mewrix::platform
