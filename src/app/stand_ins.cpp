#include "app/stand_ins.h"


namespace mewrix::app {

Status NoUpdater::read_update_info(const json::Value& info) {
  if (!info.is_object()) return make_error("invalid type: " + json::describe(info) + ", expected struct UpdateInfo");
  return {};
}

Result<std::string> NoUpdater::check_latest_release() {
  return make_error("release checks are not available in this build");
}

Status NoUpdater::download_and_install_update(const json::Value&) {
  return make_error("updates are not available in this build");
}

}  // namespace mewrix::app
