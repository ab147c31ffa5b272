#pragma once
// Polls the modification times of settings.json and cats.json and reloads on a
// change by someone else (outside edits, the windowless MCP copy); this process's
// own saves of settings.json are already its live record.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/app.h"
#include "platform/system.h"

namespace mewrix::app {

inline constexpr std::int64_t kWatchPeriodMs = 400;

// The file's last-modification time, or none when it cannot be read.
std::optional<std::filesystem::file_time_type> file_modified_time(const std::filesystem::path& path);

using platform::FileStamp;
using platform::file_stamp;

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

// Thread body: never returns. Every 400 ms (on the app's clock) checks both files
// and runs `reload_and_apply_settings` once when either changed.
void watch_settings_files(App& app);
// The same loop, ending when `keep_going` answers false (called before each tick).
void watch_settings_files(App& app, const std::function<bool()>& keep_going);

}  // namespace mewrix::app
