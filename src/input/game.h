#pragma once
// Game and full-screen detection: every 2 s the foreground window is classified,
// and `game_active` and "mewrix-game-active" follow, with a grace of 6 to 8 s
// after a game loses the foreground.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "input/flags.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/processes.h"
#include "platform/shell.h"
#include "state/app_state.h"

namespace mewrix::input {

struct KnownGame {
  std::string_view exe;
  std::string_view name;
};
extern const std::array<KnownGame, 103> KNOWN_GAMES;
extern const std::array<std::string_view, 81> NON_GAME_PROCESSES;
// Never games either: the same kinds of programs by their Linux image names.
extern const std::span<const std::string_view> NON_GAME_PROCESSES_LINUX;
extern const std::array<std::string_view, 12> GAME_STORE_FOLDERS;
extern const std::array<std::string_view, 17> GAME_HELPER_WORDS;
extern const std::array<std::string_view, 4> NO_ADMIN_HINT_GAMES;

std::string game_name_from_exe(std::string_view exe, std::string_view title);

// Lower-cased, trimmed, "/" turned into "\".
std::string normalize_image_path(std::string_view path);

// The display name when the process is a game, none otherwise.
std::optional<std::string> classify_game(std::string_view image_path, std::string_view title, bool fullscreen);

struct GameOutcome {
  std::string name;
  bool needs_admin = false;
  bool operator==(const GameOutcome&) const = default;
};

// JSON payload of "mewrix-game-active".
std::string serialize_game_active(const std::optional<std::string>& name, bool active, bool needs_admin);
void emit_game_active(platform::Shell& shell, const std::optional<std::string>& name, bool active, bool needs_admin);

class GameDetector {
 public:
  static constexpr std::int64_t kPeriodMs = 2000;

  GameDetector(platform::Shell& shell, platform::Desktop& desktop, platform::Processes& processes, InputFlags& flags,
               state::Flag paused);
  void tick();
  bool active() const { return active_; }

 private:
  std::optional<GameOutcome> classify(platform::WindowId fg, bool fullscreen);
  void set_inactive();

  platform::Shell& shell_;
  platform::Desktop& desktop_;
  platform::Processes& processes_;
  InputFlags& flags_;
  state::Flag paused_;
  platform::WindowId last_fg_ = 0;
  bool last_fullscreen_ = false;
  bool have_cache_ = false;
  std::optional<GameOutcome> cached_;
  bool active_ = false;
  std::optional<GameOutcome> reported_;
  std::uint8_t misses_ = 0;
};

void run_game_detector(platform::Shell& shell, platform::Clock& clock, platform::Desktop& desktop,
                       platform::Processes& processes, InputFlags& flags, state::Flag paused);

}  // namespace mewrix::input
