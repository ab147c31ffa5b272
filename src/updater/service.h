#pragma once
// What the application needs of the updater.
#include <optional>
#include <string>

#include "util/json.h"
#include "util/result.h"

namespace mewrix::updater {

// Release checks and updates.
class Updater {
 public:
  virtual ~Updater() = default;
  // Checks `info` as an update record; the reader's message when it is not one.
  virtual Status read_update_info(const json::Value& info) = 0;
  // Blocking: the release check; the record as JSON text, or an error text. A
  // successful check replaces the cached record.
  virtual Result<std::string> check_latest_release() = 0;
  // Blocking: download, verify and install. `info` is the record a page hands
  // back; what is installed is always the cached result of this program's own
  // last check, never an address or digest a page supplies. One at a time.
  virtual Status download_and_install_update(const json::Value& info) = 0;
  // The cached release-check record as JSON text; none before any check.
  virtual std::optional<std::string> cached_update_info() = 0;
  // Opens a web page (https only, or the program's own OBS page); anything else is
  // ignored.
  virtual void shell_open(const std::string& address) = 0;
  // Thread body of the periodic release check.
  virtual void run_update_poll() = 0;
  // The tray's check-for-updates item: `announce_tray_check` sends "checking"
  // (any thread), then `run_update_check_toast` runs on a thread of its own and
  // sends the result with a text in `language` (the language setting).
  virtual void announce_tray_check(const std::string& language) = 0;
  virtual void run_update_check_toast(const std::string& language) = 0;
};

}  // namespace mewrix::updater
