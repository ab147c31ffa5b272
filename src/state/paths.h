#pragma once
// Where the program keeps its files: the data folder holds settings.json and
// cats.json. It is $XDG_CONFIG_HOME/mewrix-cat-pet (default ~/.config/...,
// see platform::user_config_dir); only without any home, neither $HOME nor the
// user's entry in the password database, the relative folder mewrix-cat-pet is
// used.
#include <filesystem>

namespace mewrix::state {

std::filesystem::path app_data_dir();
std::filesystem::path settings_path();

}  // namespace mewrix::state
