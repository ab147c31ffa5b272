#pragma once
// The OBS browser-source server: the pages, the state document "/obs/state" and
// the server-sent event stream "/obs/events", plus the fan-out that the rest of
// the program uses to push events to the connected streams.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/peer_check.h"
#include "state/app_state.h"

namespace mewrix::obs {

inline constexpr std::uint16_t kDefaultObsPort = state::kDefaultObsPort;
inline constexpr std::size_t kSseQueueCapacity = 256;

// The number of open event streams.
std::uint64_t sse_client_count();

// Brings the server in line with the settings: enabled starts it on 127.0.0.1 at
// `port` (0: 27421), replacing one on another port; disabled stops it. A failed
// bind writes "[Mewrix OBS] Failed to bind 127.0.0.1:<port> (<reason>)" to stderr
// and is tried again every half second for half a minute while the settings ask
// for that port. With a peer check, only clients of this program's user are
// served.
void sync_obs_server(std::shared_ptr<state::AppState> app, bool enabled, std::uint16_t port,
                     platform::PeerCheck* peer_check = nullptr);
// Stops the server when it runs: the accept loop ends and every stream closes.
void shutdown_obs_server();
// The port of the running server, none when stopped.
std::optional<std::uint16_t> obs_server_port();
// {"enabled","port","listening","error"}: whether the server the settings ask for
// is listening, and why not (the bind's error text) when it is not.
std::string obs_server_status_json();
// Called (on any thread, no lock held) whenever that status changes.
void set_obs_status_listener(std::function<void()> listener);

// Native listeners of "mewrix-settings", "mewrix-cats", "mewrix-privacy" and
// "mewrix-game-active": pass the payload on as "settings", "cats", "privacy"
// and "gameActive".
void relay_settings_to_obs(const std::string& payload);
void relay_cats_to_obs(const std::string& payload);
void relay_privacy_to_obs(const std::string& payload);
void relay_game_active_to_obs(const std::string& payload);
void relay_input_to_obs(const std::string& payload);
void relay_agent_event_to_obs(const std::string& payload);

// Offers one event to every open stream without waiting: a stream whose queue
// holds 256 frames misses it. Does nothing while no stream is open.
void broadcast_obs_event(std::string_view name, std::string_view payload);

// "event: NAME\ndata: PAYLOAD\n\n" with CR removed and LF turned into a blank.
std::string format_sse_frame(std::string_view name, std::string_view payload);

// {"cats":[...],"gameActive":b,"privacy":b,"settings":{...}}, compact.
std::string build_obs_state(const state::AppState& app);

}  // namespace mewrix::obs
