#pragma once
// Where the program keeps its files: the data folder holds settings.json and
// cats.json. It is $XDG_CONFIG_HOME/mewrix-cat-pet (default ~/.config/...);
// without a usable home the relative folder mewrix-cat-pet is used.
#include <filesystem>

namespace mewrix::state {

std::filesystem::path app_data_dir();
std::filesystem::path settings_path();

}  // namespace mewrix::state
