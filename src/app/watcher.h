#pragma once
// Watches settings.json and cats.json and reloads on a change by someone else
// (outside edits, the windowless MCP copy); this process's own saves of
// settings.json are already its live record. The system tells of changes in
// their folder; the files' stamps then say whether either file changed.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/app.h"
#include "platform/system.h"

namespace mewrix::app {

// How often the files are looked at where their folder cannot be watched.
inline constexpr std::int64_t kWatchPeriodMs = 400;
// How often they are looked at all the same while the folder is watched.
inline constexpr std::int64_t kWatchRestMs = 60'000;

// The file's last-modification time, or none when it cannot be read.
std::optional<std::filesystem::file_time_type> file_modified_time(const std::filesystem::path& path);

using platform::file_stamp;
using platform::FileStamp;

// The stamps of the pet file and the settings file, compared tick by tick.
class FileStampWatcher {
 public:
  FileStampWatcher(std::filesystem::path cats_file, std::filesystem::path settings_file);
  // Takes both stamps again and keeps them; true when either differs, unless
  // only settings.json did and it is as this process last saved it.
  bool changed();

 private:
  std::filesystem::path cats_, settings_;
  std::optional<FileStamp> cats_stamp_, settings_stamp_;
};

std::filesystem::path cats_file_path();

// Thread body: never returns. Whenever something changed in the files' folder
// (at the latest every `rest_ms`) checks both files and runs
// `reload_and_apply_settings` once when either changed. Where the folder cannot
// be watched, or the two files live apart, it checks every kWatchPeriodMs on the
// app's clock.
void watch_settings_files(App& app);
// The same loop, ending when `keep_going` answers false (called before each tick).
void watch_settings_files(App& app, const std::function<bool()>& keep_going, std::int64_t rest_ms = kWatchRestMs);

}  // namespace mewrix::app
