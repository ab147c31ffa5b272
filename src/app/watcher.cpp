#include "app/watcher.h"

#include "app/settings_apply.h"
#include "cats/store.h"
#include "platform/folder_watch.h"
#include "state/paths.h"
#include "state/settings.h"

namespace mewrix::app {

std::optional<std::filesystem::file_time_type> file_modified_time(const std::filesystem::path& path) {
  std::error_code ec;
  auto t = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return t;
}

std::filesystem::path cats_file_path() { return cats::cats_file_path(); }

FileStampWatcher::FileStampWatcher(std::filesystem::path cats_file, std::filesystem::path settings_file)
    : cats_(std::move(cats_file)), settings_(std::move(settings_file)) {
  cats_stamp_ = file_stamp(cats_);
  settings_stamp_ = file_stamp(settings_);
}

bool FileStampWatcher::changed() {
  auto c = file_stamp(cats_);
  auto s = file_stamp(settings_);
  bool cats_changed = c != cats_stamp_, settings_changed = s != settings_stamp_;
  cats_stamp_ = c;
  settings_stamp_ = s;
  // The file as this process saved it is the live record already.
  if (settings_changed && !cats_changed && state::is_own_settings_write(s)) return false;
  return cats_changed || settings_changed;
}

void watch_settings_files(App& app, const std::function<bool()>& keep_going, std::int64_t rest_ms) {
  auto cats = cats_file_path(), settings = settings_path();
  // The watch before the first stamps, so that no change falls between them.
  std::optional<platform::FolderWatch> folder;
  if (cats.parent_path() == settings.parent_path()) folder.emplace(settings.parent_path());
  FileStampWatcher w(cats, settings);
  while (keep_going()) {
    if (folder) folder->wait(rest_ms);
    else app.clock().sleep_ms(kWatchPeriodMs);
    if (w.changed()) reload_and_apply_settings(app);
  }
}

void watch_settings_files(App& app) {
  watch_settings_files(app, [] { return true; });
}

}  // namespace mewrix::app
