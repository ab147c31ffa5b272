#pragma once
// The live-capture window: an ordinary top-level window "Mewrix Live" showing the
// OBS page in live mode, the pet on a chroma-key colour, for window capture. It
// exists while `liveCaptureEnabled` is on; its end, whatever the cause outside
// quitting, switches live capture off again.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/shell.h"
#include "state/app_state.h"

namespace mewrix::obs {

inline constexpr const char* kLiveLabel = "live";
inline constexpr const char* kLivePage = "obs.html?live=1";
inline constexpr const char* kLiveTitle = "Mewrix Live";
inline constexpr platform::Size kLiveMinSize{240, 170};

// What the live window needs of the rest of the program.
struct LiveWindowHost {
  // The window's inner size (logical pixels) for a keyboard layout.
  std::function<platform::Size(const std::string& layout)> window_size;
  // Main thread, optional. Live capture was switched off (the window ended, the
  // close command, or a failed build); `saved` is the record as saved. The change
  // itself is applied like every settings change.
  std::function<void(const state::AppSettings& saved)> live_capture_off;
  // Main thread. The window is up; hides the pet when the settings ask for it.
  std::function<void(const state::AppSettings& now)> live_window_opened;
  // Starts a short-lived thread running `body`; throws when it cannot.
  std::function<void(std::function<void()> body)> start_thread;
};

class LiveWindow {
 public:
  LiveWindow(platform::Shell& shell, std::shared_ptr<state::AppState> state, LiveWindowHost host);

  // Enabled: builds the window when there is none and none is being built, else
  // resizes it for the layout, restores, shows and focuses it. Disabled: closes
  // it. Any thread; the window calls happen on the main thread. A failed build
  // writes "[mewrix] sync_live_capture_window: failed to build live window: ..."
  // and switches live capture off. Nothing is built while quitting.
  void sync(bool enabled, const std::string& layout);

  // The command close_live_capture_window: live capture off (saved), the pet back
  // unless it stays hidden, the settings emitted, the window destroyed; answers null.
  void close_command(platform::Invocation call);

 private:
  void run_builder(const std::string& layout, platform::Size size);
  void build(const std::string& layout, platform::Size size);
  void reshow(platform::Size size);
  void on_window_event(platform::WindowEvent event);
  platform::Point open_place(platform::Size size) const;
  void remember_place();  // main thread

  platform::Shell& shell_;
  std::shared_ptr<state::AppState> state_;
  LiveWindowHost host_;
  std::optional<platform::Point> closed_at_;  // main thread
};

}  // namespace mewrix::obs
