#include "app/launch.h"

#include <cstdio>

#include <system_error>

#include "app/commands.h"
#include "app/dialogs.h"
#include "app/exit.h"
#include "app/setup.h"
#include "cats/store.h"
#include "state/paths.h"
#include "state/settings.h"
#include "updater/updater.h"
#include "util/fs.h"
#include "util/utf8.h"

namespace mewrix::app {

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

StartupOptions parse_startup_options(const std::vector<std::string>& args) {
  StartupOptions o;
  for (const auto& a : args)
    if (a == "--unlock") o.unlock = true;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool has_value = i + 1 < args.size();
    if (!has_value) break;
    if (a == "--wait-pid") {
      o.wait_pid = parse_u32(args[++i]);
    } else if (a == "--handoff-event") {
      std::string v = utf8::trim_copy(args[++i]);
      if (!v.empty()) o.handoff_event = v;
    } else if (a == "--cleanup-old-exe") {
      std::string v = utf8::trim_copy(args[++i]);
      if (!v.empty()) o.cleanup_old_exe = v;
    }
  }
  return o;
}

std::filesystem::path old_executable_path(const std::filesystem::path& exe) {
  std::filesystem::path p = exe;
  p += ".old";
  return p;
}

platform::WindowConfig main_window_config() {
  platform::WindowConfig c;
  c.label = "main";
  c.page = "index.html";
  c.title = "Mewrix";
  platform::Size base = pet_window_base_size(default_app_settings().keyboardLayout);
  c.width = base.width;
  c.height = base.height;
  c.transparent = true;
  c.decorations = false;
  c.always_on_top = true;
  c.skip_taskbar = true;
  c.resizable = false;
  c.visible = true;
  c.focus = false;
  return c;
}

platform::WindowConfig main_window_config(petwindow::PetWindow& pet) {
  platform::WindowConfig c = main_window_config();
  // The layered window shows the frames the page hands it, not the web view's
  // picture of the pet, which is cut to the page's controls at most: compositing
  // that page would only cost the engine's GL memory and threads.
  c.composited = !pet.win7_layered_mode();
  return c;
}

namespace {

// Whether `path` names the old-executable file beside `exe` (the only file the
// cleanup option may delete).
bool is_old_executable(const std::filesystem::path& path, const std::filesystem::path& exe) {
  if (exe.empty()) return false;
  std::error_code ec;
  auto a = std::filesystem::weakly_canonical(path, ec);
  if (ec) return false;
  auto b = std::filesystem::weakly_canonical(old_executable_path(exe), ec);
  if (ec) return false;
  return a == b;
}

// A kill during a save or an update leaves the writer's temporary files behind
// (a whole release asset among them); those whose writer has ended go at start.
void remove_stale_temporary_files(const std::filesystem::path& exe) {
  struct Place {
    std::filesystem::path dir;
    std::string prefix, suffix;
  };
  std::vector<Place> places;
  // Beside each data file, and beside the file a link of it points at.
  for (const auto& file : {settings_path(), cats::cats_file_path()}) {
    const std::string prefix = file.filename().string() + ".";
    places.push_back({file.parent_path(), prefix, ".tmp"});
    auto real = fs::resolve_links(file);
    if (real.parent_path() != file.parent_path())
      places.push_back({real.parent_path(), real.filename().string() + ".", ".tmp"});
  }
  places.push_back({updater::default_download_dir(), "download-", ".part"});
  if (!exe.empty()) places.push_back({exe.parent_path(), "." + exe.filename().string() + ".new-", ""});
  for (const Place& p : places)
    for (const auto& gone : fs::remove_stale_temp_files(p.dir, p.prefix, p.suffix))
      std::fprintf(stderr, "[mewrix] removed %s, left by a copy that ended during a write\n", gone.c_str());
}

void show_dialog(platform::Dialogs& dialogs, std::string_view kind, bool error, std::optional<std::string> detail) {
  AppSettings s = load_settings();
  auto t = localized_dialog_text(resolve_locale(s.language), kind, detail);
  show_error_dialog(dialogs, t.title, t.text, error);
}

}  // namespace

int run_app(Platform base, std::vector<std::string> args, std::filesystem::path exe,
            const std::function<Result<platform::Shell*>()>& build_shell, const ServiceFactory& make_services) {
  platform::Instance& inst = *base.instance;
  platform::Clock& clock = *base.clock;

  // --unlock clears the click-through lock in the file, before the single-instance
  // test, so a second copy started with it still frees a pet the user cannot click.
  StartupOptions opt = parse_startup_options(args);
  if (opt.unlock) {
    auto unlocked = modify_settings_file([](AppSettings& s) {
      if (!s.clickThroughLocked) return false;
      s.clickThroughLocked = false;
      return true;
    });
    if (!unlocked) std::fprintf(stderr, "[mewrix] --unlock: %s\n", unlocked.error().c_str());
  }

  // The copy that started us waits for this signal before it ends.
  if (opt.handoff_event) (void)inst.set_event(*opt.handoff_event);

  // An updated or restarted copy waits for the previous one to end first, so the
  // single-instance lock below is free for it.
  bool previous_gone = false;
  bool previous_stayed = false;
  if (opt.wait_pid && *opt.wait_pid != 0 && *opt.wait_pid != inst.own_pid()) {
    platform::WaitResult w = inst.wait_for_process(*opt.wait_pid, 15'000);
    previous_gone = w == platform::WaitResult::Ended || w == platform::WaitResult::OpenFailed;
    previous_stayed = !previous_gone;
    clock.sleep_ms(250);
  }

  // An update leaves the replaced executable behind; only ever "<exe>.old" beside
  // us is deleted (a path from the command line must not name any other file).
  // Deletion retries for two seconds: the old copy may still be ending.
  if (opt.cleanup_old_exe && is_old_executable(*opt.cleanup_old_exe, exe)) {
    std::filesystem::path p = *opt.cleanup_old_exe;
    for (int attempt = 0; attempt < 10; ++attempt) {
      std::error_code ec;
      if (!std::filesystem::exists(std::filesystem::symlink_status(p, ec))) break;
      if (std::filesystem::remove(p, ec) && !ec) break;
      clock.sleep_ms(200);
    }
  }

  // A leftover "<exe>.old" from an update whose clean-up did not run is removed on
  // every start.
  if (!exe.empty()) {
    std::error_code ec;
    auto old = old_executable_path(exe);
    if (std::filesystem::exists(std::filesystem::symlink_status(old, ec))) std::filesystem::remove(old, ec);
  }

  // One pet per user. After an update or restart the previous copy may hold the
  // lock a little longer than its process lives: retry for about eight seconds.
  int retries = opt.wait_pid ? 79 : 0;
  bool acquired_or_unprotected = false;
  // A previous copy that did not end still runs: taking over beside it would
  // leave two copies, so the hand-off has failed whatever the lock says.
  for (; !previous_stayed;) {
    platform::LockResult r = inst.try_lock_single_instance();
    if (r == platform::LockResult::Acquired || r == platform::LockResult::Failed) {
      acquired_or_unprotected = true;
      break;
    }
    if (retries == 0) break;
    --retries;
    clock.sleep_ms(100);
  }
  if (!acquired_or_unprotected) {
    (void)inst.set_event(kShowExistingEvent);
    if (opt.wait_pid || opt.handoff_event)
      show_dialog(
          *base.dialogs, "lock_busy", false,
          previous_gone ? "single-instance mutex still occupied after exit" : "previous PID did not exit within 15s");
    return 0;
  }

  remove_stale_temporary_files(exe);

  // Helper processes (the web engine's) end with the program.
  (void)inst.tie_children_to_process();

  // The settings record and the shared state every thread reads.
  AppSettings loaded = load_settings();
  auto state = make_app_state(loaded);

  // The shell: event loop, windows and the page command channel. Without it there
  // is no pet, so the user is told why.
  auto shell = build_shell();
  if (!shell) {
    inst.release_single_instance();
    show_dialog(*base.dialogs, "startup_error", true, shell.error());
    return 0;
  }

  // Detached worker threads, the exit paths and the
  // services keep references to the application until the process ends, also
  // after the loop has returned; so the application is never destroyed.
  struct Run {
    App app;
    ServiceSet services;
  };
  auto* run = new Run;
  App& app = run->app;
  app.platform = base;
  app.platform.shell = *shell;
  app.state = state;
  app.args = args;
  app.exe = exe;
  run->services = make_services(app);
  app.services = run->services.services;

  app.shell().set_command_handler([&app](platform::Invocation& call) { return invoke_handler(app, call); });
  // A request from the system to end is answered like the program's own Quit.
  app.shell().set_quit_request_handler([&app] { quit_application(app); });
  // The loop creates the window "main" and then runs the setup step once.
  int status = app.shell().run_event_loop({main_window_config(*app.services.pet)}, [&app] { return setup_app(app); });
  return status;
}

}  // namespace mewrix::app
