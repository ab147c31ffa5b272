#include "app/restart.h"

#include <cstdlib>

#include "app/dialogs.h"
#include "app/exit.h"

namespace mewrix::app {

namespace {

std::atomic<std::uint64_t> g_handoff_counter{1};

void warn(App& app, const std::string& locale, std::optional<std::string> detail) {
  auto t = localized_dialog_text(locale, "handoff_timeout", detail);
  show_error_dialog(*app.platform.dialogs, t.title, t.text, false);
}

// This copy steps aside for the new one that confirmed.
void hand_over(App& app) {
  app.state->quitting->exchange(true);
  if (app.services.input) app.services.input->set_hooks_paused(true);
  app.services.obs->shutdown_obs_server();
  // The process ends at the latest now, whatever the event loop is doing. The
  // thread may first run after the loop has ended and the application record is
  // gone, so it holds the clock and the instance themselves, not the record.
  platform::Clock* clock = &app.clock();
  platform::Instance* inst = app.platform.instance;
  thread_starter()("handoff-exit", [clock, inst] {
    clock->sleep_ms(3500);
    inst->release_single_instance();
    std::_Exit(0);
  });
  platform::Shell& sh = app.shell();
  sh.run_on_main([&sh] {
    if (sh.has_window("live")) (void)sh.close_window("live");
    sh.exit(0);
  });
}

}  // namespace

std::string handoff_event_name(std::uint32_t pid, std::uint64_t n) {
  return "Local\\Mewrix.AdminHandoff." + std::to_string(pid) + "." + std::to_string(n);
}

bool restart_with_handoff(App& app, const CopyLauncher& launch, const std::string& locale) {
  platform::Instance& inst = *app.platform.instance;
  std::uint32_t pid = inst.own_pid();
  std::string name = handoff_event_name(pid, g_handoff_counter.fetch_add(1));
  auto fail = [&](std::optional<std::string> detail) {
    warn(app, locale, std::move(detail));
    app.admin_restart_running->store(false);
    return false;
  };
  // Without the event the new copy could not confirm, and handing over blind
  // could leave no copy running: no attempt then.
  auto offer = inst.offer_handoff(name);
  if (!offer) return fail("the hand-off event cannot be created");

  platform::ElevatedStart started = launch({"--wait-pid", std::to_string(pid), "--handoff-event", name});
  if (started.outcome == platform::ElevatedStart::Outcome::Cancelled) {
    app.admin_restart_running->store(false);
    return false;
  }
  if (started.outcome == platform::ElevatedStart::Outcome::Failed) return fail(started.error);

  if (offer->wait(started.pid, 15'000) != platform::HandoffResult::Confirmed) return fail(std::nullopt);
  if (started.pid != 0) inst.let_process_outlive(started.pid);
  hand_over(app);
  return true;
}

void restart_as_admin_once(App& app) {
  platform::Instance& inst = *app.platform.instance;
  if (!inst.elevated_restart_supported() || inst.is_elevated() || app.exe.empty()) return;
  bool expected = false;
  if (!app.admin_restart_running->compare_exchange_strong(expected, true)) return;
  std::string locale = resolve_locale(load_settings().language);
  App* a = &app;
  std::string exe = app.exe.string();
  thread_starter()("admin-restart", [a, exe, locale] {
    platform::Instance* inst = a->platform.instance;
    restart_with_handoff(
        *a, [inst, exe](const std::vector<std::string>& args) { return inst->start_elevated(exe, args); }, locale);
  });
}

}  // namespace mewrix::app
