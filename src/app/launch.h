#pragma once
// Start-up of the desktop application: finishing what a previous copy asked for,
// the single instance, loading the settings and handing over to the shell.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "util/version.h"

namespace mewrix::app {

inline constexpr const char* kShowExistingEvent = "Local\\Mewrix.ShowExisting.Event";
inline constexpr const char* kAppVersion = kVersion;

struct StartupOptions {
  bool unlock = false;
  std::optional<std::uint32_t> wait_pid;  // present only when the value parsed
  std::optional<std::string> handoff_event;
  std::optional<std::string> cleanup_old_exe;
};

// Reads the start-up options from the whole command line (executable first).
StartupOptions parse_startup_options(const std::vector<std::string>& args);
// Decimal 32-bit unsigned with an optional leading "+"; nothing else accepted.
std::optional<std::uint32_t> parse_u32(std::string_view text);

// The file a replaced executable leaves beside the running one: "<exe>.old".
std::filesystem::path old_executable_path(const std::filesystem::path& exe);

// The window "main": its size, looks and place in the window list.
platform::WindowConfig main_window_config();
// The window "main" as the shell creates it for this run's pet window.
platform::WindowConfig main_window_config(petwindow::PetWindow& pet);

// The services of one run and the objects that own them.
struct ServiceSet {
  std::vector<std::shared_ptr<void>> owned;
  Services services;
};
using ServiceFactory = std::function<ServiceSet(App&)>;
ServiceSet make_default_services(App& app);

// Runs start-up up to the event loop and then the loop. `base` holds every backend
// but the shell, which `build_shell` makes (an error text shows the start-up error
// dialog). Returns the exit status.
int run_app(Platform base, std::vector<std::string> args, std::filesystem::path exe,
            const std::function<Result<platform::Shell*>()>& build_shell,
            const ServiceFactory& make_services = make_default_services);

}  // namespace mewrix::app
