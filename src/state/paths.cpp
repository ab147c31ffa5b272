#include "state/paths.h"

#include "platform/system.h"

namespace mewrix::state {

std::filesystem::path app_data_dir() { return platform::user_config_dir() / "mewrix-cat-pet"; }

std::filesystem::path settings_path() { return app_data_dir() / "settings.json"; }

}  // namespace mewrix::state
