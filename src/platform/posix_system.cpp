// The system facts on POSIX systems with XDG folders and glibc.
#include <execinfo.h>
#include <malloc.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/posix_paths.h"
#include "platform/system.h"
#include "util/utf8.h"

namespace mewrix::platform {

namespace {
const char* usable_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v || !utf8::is_valid(v)) return nullptr;
  return v;
}

// The user's home: $HOME, else the password database's entry of the effective
// user (a session started with a cleared environment still has one); empty when
// neither names an absolute folder.
std::filesystem::path home_dir() {
  if (const char* home = usable_env("HOME")) return home;
  const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<std::size_t>(hint) : 4096);
  struct passwd pw {};
  struct passwd* found = nullptr;
  int rc;
  while ((rc = ::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found)) == ERANGE && buf.size() < (1u << 20))
    buf.resize(buf.size() * 2);
  if (rc != 0 || !found || !found->pw_dir || found->pw_dir[0] != '/' || !utf8::is_valid(found->pw_dir)) return {};
  return found->pw_dir;
}

// $<variable> when it is absolute (the XDG rules call a relative one invalid and
// say to ignore it), else <home>/<below_home>; "." without any home.
std::filesystem::path xdg_dir(const char* variable, const std::filesystem::path& below_home) {
  if (const char* xdg = usable_env(variable); xdg && xdg[0] == '/') return xdg;
  if (auto home = home_dir(); !home.empty()) return home / below_home;
  return ".";
}
}  // namespace

std::filesystem::path user_config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path user_cache_dir() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

std::filesystem::path user_data_dir() { return xdg_dir("XDG_DATA_HOME", std::filesystem::path(".local") / "share"); }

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

std::filesystem::path executable_from_link(const std::filesystem::path& link) {
  constexpr std::string_view kGone = " (deleted)";
  const std::string& text = link.native();
  if (!text.ends_with(kGone)) return link;
  std::filesystem::path replaced = text.substr(0, text.size() - kGone.size());
  std::error_code ec;
  return std::filesystem::is_regular_file(replaced, ec) ? replaced : std::filesystem::path{};
}

std::filesystem::path executable_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path{} : executable_from_link(p);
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
