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
  // Blocking: the release check; the record as JSON text, or an error text.
  virtual Result<std::string> check_latest_release() = 0;
  // Blocking: download, verify and install.
  virtual Status download_and_install_update(const json::Value& info) = 0;
  // The cached release-check record as JSON text; none before any check.
  virtual std::optional<std::string> cached_update_info() = 0;
  virtual void shell_open(const std::string& address) = 0;
  // Thread body of the periodic release check.
  virtual void run_update_poll() = 0;
};

}  // namespace mewrix::updater
