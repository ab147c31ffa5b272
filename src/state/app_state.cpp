#include "state/app_state.h"

namespace mewrix::state {

std::atomic<bool> QUITTING{false};
std::atomic<bool> NATIVE_SNAP_DONE{false};
std::atomic<std::uint64_t> LAST_MEMORY_TRIM_MS{0};

std::shared_ptr<AppState> make_app_state(const AppSettings& loaded) {
  auto flag = [](bool v) { return std::make_shared<std::atomic<bool>>(v); };
  auto st = std::make_shared<AppState>();
  st->settings = std::make_shared<Guarded<AppSettings>>(clone_app_settings(loaded));
  st->menu_open = flag(false);
  st->tail_picker_bounds = std::make_shared<Guarded<std::optional<TailPickerBounds>>>(std::nullopt);
  st->menu_building = flag(false);
  st->live_window_building = flag(false);
  st->menu_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
  st->last_menu_toggle = std::make_shared<Guarded<std::chrono::steady_clock::time_point>>(
      std::chrono::steady_clock::now() - std::chrono::seconds(10));
  st->dragging = flag(false);
  st->mcp_enabled = flag(loaded.mcpEnabled);
  st->update_banner_open = flag(false);
  st->paused = flag(false);
  st->peek_edge = std::make_shared<Guarded<std::string>>("none");
  st->peek_preview_edge = std::make_shared<Guarded<std::string>>("none");
  return st;
}

}  // namespace mewrix::state
