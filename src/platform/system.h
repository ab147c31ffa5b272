#pragma once
// Facts of the process and its environment whose rules differ from one system to
// the next: where per-user settings live, the user's language, the running
// executable, returning freed memory, and what tells one version of a file from
// the next.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace mewrix::platform {

// The per-user folders for settings files ($XDG_CONFIG_HOME, else ~/.config), for
// caches ($XDG_CACHE_HOME, else ~/.cache) and for data the program keeps
// ($XDG_DATA_HOME, else ~/.local/share). A relative variable is ignored, as the
// XDG rules say, so no folder depends on the current one; the home is $HOME, else
// the user's entry in the password database; "." only without either.
std::filesystem::path user_config_dir();
std::filesystem::path user_cache_dir();
std::filesystem::path user_data_dir();

// The user's locale as the system names it ("ja_JP.UTF-8"), or empty when the
// system names none (blank, or the plain "C"/"POSIX" locale).
std::string system_locale_name();

// The running executable's path; empty when unknown. Once the file was replaced
// while the program runs, the same path (the replacement is what starts next),
// or empty when it was deleted and nothing stands there.
std::filesystem::path executable_path();

// Hands freed heap pages back to the system.
void release_free_memory();

// Writing to a pipe or socket whose reader has gone away fails with an error
// instead of ending the process (the windowless modes end their session on it).
void ignore_broken_pipes();

// A crash (a bad memory access, an illegal instruction, an abort) is told on
// standard error with the stack's return addresses before the process ends by
// the same signal, so a crash seen once in a log can be traced.
void report_fatal_signals();

// What tells one version of a file from the next: the modification time alone can
// stay the same across an editor's truncate-then-write within one clock tick, so
// the size and the file's identity (a replacing rename) count too.
struct FileStamp {
  std::filesystem::file_time_type modified;
  std::uintmax_t size = 0;
  std::uint64_t identity = 0;
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

}  // namespace mewrix::platform
