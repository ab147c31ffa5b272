#include "state/app_state.h"

#include <cstdio>

namespace mewrix::state {

std::shared_ptr<AppState> make_app_state(const AppSettings& loaded) {
  auto flag = [](bool v) { return std::make_shared<std::atomic<bool>>(v); };
  auto st = std::make_shared<AppState>();
  st->settings = std::make_shared<Guarded<AppSettings>>(clone_app_settings(loaded));
  st->commits = std::make_shared<SettingsCommits>();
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
  st->notices = std::make_shared<Notices>();
  st->quitting = flag(false);
  return st;
}

void Notices::post(std::string text) {
  std::function<void()> announce;
  {
    std::lock_guard<std::mutex> g(mu_);
    waiting_.push_back(std::move(text));
    announce = announce_;
  }
  if (announce) announce();
}

std::vector<std::string> Notices::take() {
  std::lock_guard<std::mutex> g(mu_);
  std::vector<std::string> out;
  out.swap(waiting_);
  return out;
}

void Notices::set_announcer(std::function<void()> announce) {
  std::lock_guard<std::mutex> g(mu_);
  announce_ = std::move(announce);
}

Result<AppSettings> change_settings(AppState& st, const std::function<bool(AppSettings&)>& fn, bool autostart_written) {
  std::optional<std::string> failed;
  bool committed = false;
  AppSettings now = st.settings->with([&](AppSettings& live) {
    AppSettings copy = live;
    if (!fn(copy)) return live;
    if (auto saved = save_settings(copy); !saved) {
      failed = saved.error();
      return live;
    }
    st.commits->push({live, copy, CommitOrigin::Program, autostart_written});
    committed = true;
    live = copy;
    return copy;
  });
  if (failed) return make_error(*failed);
  if (committed) st.commits->deliver();
  return now;
}

void adopt_file_settings(AppState& st, const std::function<AppSettings(const AppSettings& live)>& read) {
  st.settings->with([&](AppSettings& live) {
    AppSettings next = read(live);
    st.commits->push({live, next, CommitOrigin::File, false});
    live = std::move(next);
  });
  st.commits->deliver();
}

bool pet_hidden(const AppSettings& s) {
  return (s.obsEnabled && s.obsHidePet) || (s.liveCaptureEnabled && s.liveHidePet);
}

void SettingsCommits::set_applier(Applier apply, Runner run) {
  std::lock_guard<std::mutex> g(mu_);
  apply_ = std::move(apply);
  run_ = std::move(run);
}

void SettingsCommits::push(SettingsCommit c) {
  std::lock_guard<std::mutex> g(mu_);
  if (apply_) waiting_.push_back(std::move(c));
}

void SettingsCommits::deliver() {
  Runner run;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (!apply_ || waiting_.empty()) return;
    run = run_;
  }
  if (run) run([this] { drain(); });
  else drain();
}

void SettingsCommits::drain() {
  Applier apply;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (draining_) return;  // the commit being applied made this one: it follows
    draining_ = true;
    apply = apply_;
  }
  for (;;) {
    SettingsCommit c;
    {
      std::lock_guard<std::mutex> g(mu_);
      if (waiting_.empty()) {
        draining_ = false;
        return;
      }
      c = std::move(waiting_.front());
      waiting_.erase(waiting_.begin());
    }
    try {
      apply(c);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[mewrix] applying a settings change failed: %s\n", e.what());
    }
    applied_.fetch_add(1);
  }
}

std::string settings_save_failed_text(const std::string& error) { return "保存设置失败: " + error; }

void tell_failed_save(AppState& st, const Result<AppSettings>& saved) {
  if (saved) return;
  std::fprintf(stderr, "[mewrix] save_settings: %s\n", saved.error().c_str());
  st.notices->post(settings_save_failed_text(saved.error()));
}

}  // namespace mewrix::state
