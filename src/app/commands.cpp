#include "app/commands.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "app/exit.h"
#include "app/launch.h"
#include "app/restart.h"
#include "app/settings_apply.h"
#include "petwindow/petwindow.h"
#include "platform/system.h"
#include "util/json.h"
#include "util/thread.h"
#include "util/utf8.h"

namespace mewrix::app {

TaskRunner& task_runner() {
  static TaskRunner runner = [](std::function<void()> fn) { util::start_detached("command-task", std::move(fn)); };
  return runner;
}

std::string mcp_config_text(const std::string& exe_path) {
  json::Value server = json::Value::object();
  server["command"] = exe_path;
  server["args"] = json::Value::array({"--mcp"});
  json::Value root = json::Value::object();
  root["mcpServers"]["mewrix"] = server;
  return json::dump_pretty(root);
}

namespace {

using platform::Invocation;

std::string json_string(const std::string& s) { return json::dump(json::Value(s)); }
std::string json_number(double d) { return json::dump(json::Value(d)); }
std::string json_bool(bool b) { return b ? "true" : "false"; }

// Named arguments of one call, read by the rules every command shares.
class Args {
 public:
  explicit Args(const Invocation& call) : call_(call) {
    if (!call.is_raw) {
      auto parsed = json::parse(call.json);
      if (parsed.ok() && parsed->is_object()) payload_ = std::move(parsed.value());
    }
  }

  // The member `key`, or the error text for a missing one.
  Result<const json::Value*> member(const char* key) const {
    if (call_.is_raw)
      return make_error("command " + call_.name + " expected a value for key " + key +
                        " but the IPC call used a bytes payload");
    if (!payload_ || !payload_->contains(key))
      return make_error("command " + call_.name + " missing required key " + key);
    return &(*payload_)[key];
  }

  std::string invalid(const char* key, const std::string& reason) const {
    return "invalid args `" + std::string(key) + "` for command `" + call_.name + "`: " + reason;
  }
  Result<bool> boolean(const char* key) const { return typed<bool>(key); }
  Result<double> number(const char* key) const { return typed<double>(key); }
  Result<std::string> string(const char* key) const { return typed<std::string>(key); }
  Result<std::vector<std::string>> strings(const char* key) const { return typed<std::vector<std::string>>(key); }
  Result<std::vector<std::int32_t>> ints(const char* key) const { return typed<std::vector<std::int32_t>>(key); }
  // The one optional argument: none when absent, null, or the payload is no object.
  Result<std::optional<json::Value>> optional_value(const char* key) const {
    if (call_.is_raw)
      return make_error("command " + call_.name + " expected a value for key " + key +
                        " but the IPC call used a bytes payload");
    if (!payload_ || !payload_->contains(key) || (*payload_)[key].is_null()) return std::optional<json::Value>{};
    return std::optional<json::Value>{(*payload_)[key]};
  }

 private:
  // The member `key` read as a T, its error named after the argument.
  template <class T>
  Result<T> typed(const char* key) const {
    auto m = member(key);
    if (!m) return make_error(m.error());
    auto r = json::read<T>(**m);
    if (!r) return make_error(invalid(key, r.error()));
    return std::move(*r);
  }

  const Invocation& call_;
  std::optional<json::Value> payload_;
};

Result<Rect4> read_rect(const json::Value& v) {
  if (!v.is_array()) return make_error(json::type_error(v, "an array of length 4"));
  if (v.size() < 4) return make_error("invalid length " + std::to_string(v.size()) + ", expected an array of length 4");
  if (v.size() > 4)
    return make_error("invalid length " + std::to_string(v.size()) + ", expected fewer elements in array");
  Rect4 r{};
  for (std::size_t i = 0; i < 4; ++i) {
    auto n = json::read_f64(v[i]);
    if (!n) return make_error(n.error());
    r[i] = *n;
  }
  return r;
}

void reply_settings(Invocation& call, const AppSettings& s) { call.reply->ok(serialize_app_settings(s)); }

// Changes fields of the live record through the one settings writer; the record
// as saved, or the save error (the live record then stays as it was).
Result<AppSettings> change_and_save(App& app, const std::function<void(AppSettings&)>& change) {
  return change_settings(*app.state, [&](AppSettings& s) {
    change(s);
    return true;
  });
}

using Body = void (*)(App&, Invocation&);

// Answers with the argument error and stops the command.
#define ARG(var, expr)                  \
  auto var##_r = (expr);                \
  if (!var##_r) {                       \
    call.reply->error(var##_r.error()); \
    return;                             \
  }                                     \
  auto var = std::move(var##_r.value());

void hide_menu_window(App& app) {
  platform::Shell& sh = app.shell();
  if (sh.has_window("menu")) (void)sh.hide_window("menu");
  app.state->menu_open->store(false);
  app.services.pet->pet_changed();
  app.services.tray->spawn_menu_close_watcher();
}

// What a task answers when its work throws, given the exception's message.
using TaskFailure = void (*)(Invocation&, const std::string& what);

void answer_failure(Invocation& call, const std::string& what) { call.reply->error(what); }

void run_task(App& app, Invocation& call, std::function<void(App&, Invocation&)> body,
              TaskFailure on_failure = answer_failure) {
  App* a = &app;
  Invocation moved = call;
  task_runner()([a, moved, body, on_failure]() mutable {
    // A task runs on a thread of its own, where an escaping exception would end
    // the whole program; the page gets the reason instead. A task that already
    // answered keeps its answer.
    std::string what;
    try {
      body(*a, moved);
      return;
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
      what = "unknown error";
    }
    on_failure(moved, what);
  });
}

const std::unordered_map<std::string, Body>& table() {
  static const std::unordered_map<std::string, Body> t = {
      {"get_settings", [](App& app, Invocation& call) { reply_settings(call, app.state->settings->get()); }},
      {"update_settings",
       [](App& app, Invocation& call) {
         Args args(call);
         ARG(patch_v, args.member("patch"));
         auto parsed = app_settings_from_value(*patch_v);
         if (!parsed) {
           call.reply->error(args.invalid("patch", parsed.error()));
           return;
         }
         auto stored = update_settings(app, std::move(parsed.value()));
         if (!stored) {
           call.reply->error(stored.error());
           return;
         }
         reply_settings(call, *stored);
       }},
      // The notices waiting for the pet (a failed save after a tray action, a
      // settings file kept aside), each handed out once.
      {"take_notices",
       [](App& app, Invocation& call) {
         json::Value list = json::Value::array();
         for (auto& text : app.state->notices->take()) list.push_back(std::move(text));
         call.reply->ok(json::dump(list));
       }},
      {"get_cats", [](App& app, Invocation& call) { call.reply->ok(app.services.cats->list_all_cats_json()); }},
      {"get_app_version", [](App&, Invocation& call) { call.reply->ok(json_string(kAppVersion)); }},
      {"get_resolved_locale",
       [](App& app, Invocation& call) {
         std::string lang = app.state->settings->get().language;
         call.reply->ok(json_string(resolve_locale(lang)));
       }},
      {"get_admin_status",
       [](App& app, Invocation& call) {
         bool supported = app.platform.instance->elevated_restart_supported();
         bool elevated = app.platform.instance->is_elevated();
         call.reply->ok(std::string("{\"supported\":") + json_bool(supported) + ",\"elevated\":" + json_bool(elevated) +
                        ",\"macInputDiag\":false}");
       }},
      {"restart_as_admin",
       [](App& app, Invocation& call) {
         if (!app.platform.instance->elevated_restart_supported()) {
           call.reply->error(kElevatedRestartUnsupported);
           return;
         }
         if (!app.platform.instance->is_elevated()) app.services.tray->restart_as_admin_once();
         call.reply->ok("null");
       }},
      {"get_game_active",
       [](App& app, Invocation& call) { call.reply->ok(json_bool(app.services.input->game_active())); }},
      {"trim_idle_memory",
       [](App& app, Invocation& call) {
         std::int64_t now_signed = app.clock().unix_ms();
         std::uint64_t now = now_signed < 0 ? 0 : static_cast<std::uint64_t>(now_signed);
         std::uint64_t last = app.last_memory_trim_ms->load();
         std::uint64_t elapsed = now > last ? now - last : 0;
         if (elapsed >= 45'000) {
           app.last_memory_trim_ms->store(now);
           platform::release_free_memory();
         }
         call.reply->ok("null");
       }},
      {"diagnose_macos_input", [](App&, Invocation& call) { call.reply->ok("null"); }},
      {"quit_app",
       [](App& app, Invocation& call) {
         call.reply->ok("null");
         quit_application(app);
       }},
      {"set_dragging",
       [](App& app, Invocation& call) {
         Args args(call);
         ARG(v, args.boolean("dragging"));
         if (v || !app.services.motion->native_drag_active()) app.state->dragging->store(v);
         app.services.pet->pet_changed();
         call.reply->ok("null");
       }},
      {"start_pet_drag",
       [](App& app, Invocation& call) {
         run_task(app, call, [](App& a, Invocation& c) {
           c.reply->ok(json_bool(a.services.motion->run_native_drag(std::nullopt)));
         });
       }},
      // The window system moves the window until the button is released; the drag
      // ends there, not when the move starts.
      {"wait_linux_drag_end",
       [](App& app, Invocation& call) {
         run_task(app, call,
                  [](App& a, Invocation& c) { c.reply->ok(json_bool(a.services.motion->wait_for_button_release())); });
       }},
      {"save_window_pos",
       [](App& app, Invocation& call) {
         app.services.motion->save_window_position();
         call.reply->ok("null");
       }},
      {"reset_position",
       [](App& app, Invocation& call) {
         app.services.pet->reset_pet_position();
         call.reply->ok("null");
       }},
      {"set_peek_edge",
       [](App& app, Invocation& call) {
         Args args(call);
         ARG(edge, args.string("edge"));
         if (edge != "left" && edge != "right") edge = "none";
         app.state->peek_preview_edge->set("none");
         app.state->peek_edge->set(edge);
         app.services.pet->pet_changed();
         (void)app.shell().emit("mewrix-peek-preview", "\"none\"");
         (void)app.shell().emit("mewrix-peek-edge", json_string(edge));
         call.reply->ok("null");
       }},
      {"sync_peek_edge_after_drag",
       [](App& app, Invocation& call) {
         if (app.services.motion->take_native_snap_done()) {
           call.reply->ok(json_string(app.state->peek_edge->get()));
           return;
         }
         call.reply->ok(json_string(app.services.motion->snap_to_peek_edge()));
       }},
      {"preview_scale",
       [](App& app, Invocation& call) {
         Args args(call);
         ARG(scale, args.number("scale"));
         scale = apply_scale_rule(scale);
         (void)app.shell().emit("mewrix-scale-preview", json_number(scale));
         call.reply->ok("null");
       }},
      {"preview_opacity",
       [](App& app, Invocation& call) {
         Args args(call);
         ARG(opacity, args.number("opacity"));
         double v = apply_opacity_rule(opacity);
         if (app.services.pet->win7_layered_mode()) app.services.pet->post_win7_opacity(v);
         (void)app.shell().emit("mewrix-opacity-preview", json_number(v));
         call.reply->ok("null");
       }},
      {"set_menu_open",
       [](App& app, Invocation& call) {
         Args args(call);
         ARG(open, args.boolean("open"));
         app.state->menu_open->store(open);
         app.services.pet->pet_changed();
         call.reply->ok("null");
       }},
      {"open_context_menu",
       [](App& app, Invocation& call) {
         run_task(app, call, [](App& a, Invocation& c) { a.services.tray->open_context_menu(c); });
       }},
      {"close_context_menu",
       [](App& app, Invocation& call) {
         hide_menu_window(app);
         call.reply->ok("null");
       }},
      {"open_tail_picker_from_menu",
       [](App& app, Invocation& call) {
         hide_menu_window(app);
         app.services.pet->set_pet_visible(true);
         (void)app.shell().emit("mewrix-open-tail-picker", "null");
         call.reply->ok("null");
       }},
      {"set_tail_picker_bounds",
       [](App& app, Invocation& call) {
         Args args(call);
         ARG(v, args.optional_value("bounds"));
         if (!v) {
           app.state->tail_picker_bounds->set(std::nullopt);
           app.services.pet->pet_changed();
           call.reply->ok("null");
           return;
         }
         auto b = read_tail_picker_bounds(*v);
         if (!b) {
           call.reply->error(args.invalid("bounds", b.error()));
           return;
         }
         app.state->tail_picker_bounds->set(*b);
         app.services.pet->pet_changed();
         call.reply->ok("null");
       }},
      {"save_tail_picker_selection",
       [](App& app, Invocation& call) {
         Args args(call);
         ARG(ids, args.strings("keyIds"));
         auto saved = change_and_save(app, [&](AppSettings& s) {
           s.tailKeyMode = "custom";
           s.tailKeyIds = sanitize_tail_key_ids(ids);
         });
         if (!saved) {
           call.reply->error("保存自定义尾巴按键失败: " + saved.error());
           return;
         }
         reply_settings(call, *saved);
       }},
      {"get_obs_url",
       [](App& app, Invocation& call) {
         std::uint16_t port = state::obs_port_or_default(app.state->settings->get().obsPort);
         call.reply->ok(json_string("http://127.0.0.1:" + std::to_string(port) + "/obs"));
       }},
      // Whether the OBS server the settings ask for is listening, and why not.
      {"get_obs_status", [](App& app, Invocation& call) { call.reply->ok(app.services.obs->obs_status_json()); }},
      {"close_live_capture_window",
       [](App& app, Invocation& call) {
         run_task(app, call, [](App& a, Invocation& c) { a.services.obs->close_live_capture_window(c); });
       }},
      // The live page's colour choice changes that one field of the live record,
      // so a change made elsewhere meanwhile is never written back over.
      {"set_live_chroma_color",
       [](App& app, Invocation& call) {
         Args args(call);
         ARG(color, args.string("color"));
         auto saved =
             change_and_save(app, [&](AppSettings& s) { s.liveChromaColor = sanitize_live_chroma_color(color); });
         if (!saved) {
           call.reply->error(settings_save_failed_text(saved.error()));
           return;
         }
         reply_settings(call, *saved);
       }},
      {"get_mcp_config",
       [](App& app, Invocation& call) {
         std::string path = app.exe.empty() ? std::string("Mewrix.exe") : app.exe.string();
         if (!utf8::is_valid(path)) {
           std::string fixed;
           for (std::size_t i = 0; i < path.size();) {
             std::size_t start = i;
             char32_t c = utf8::next(path, i);
             if (i == start) ++i;
             utf8::append(fixed, c);
           }
           path = fixed;
         }
         call.reply->ok(json_string(mcp_config_text(path)));
       }},
      {"get_agent_hooks_config",
       [](App& app, Invocation& call) {
         call.reply->ok(json_string(app.services.mcp->get_agent_hooks_config(*app.state)));
       }},
      {"write_clipboard",
       [](App& app, Invocation& call) {
         Args args(call);
         ARG(text, args.string("text"));
         if (auto st = app.shell().write_clipboard(std::move(text)); !st) call.reply->error(st.error());
         else call.reply->ok("null");
       }},
      {"create_desktop_shortcut",
       [](App& app, Invocation& call) {
         auto r = app.services.tray->create_desktop_shortcut();
         if (r) call.reply->ok(json_string(*r));
         else call.reply->error(r.error());
       }},
      {"get_cached_update_info",
       [](App& app, Invocation& call) { call.reply->ok(app.services.updater->cached_update_info().value_or("null")); }},
      {"check_for_update",
       [](App& app, Invocation& call) {
         run_task(
             app, call,
             [](App& a, Invocation& c) {
               auto r = a.services.updater->check_latest_release();
               if (r) c.reply->ok(*r);
               else c.reply->error(r.error());
             },
             [](Invocation& c, const std::string& what) { c.reply->error("检查更新任务异常: " + what); });
       }},
      {"install_update",
       [](App& app, Invocation& call) {
         run_task(
             app, call,
             [](App& a, Invocation& call) {
               Args args(call);
               ARG(info, args.member("info"));
               if (auto st = a.services.updater->read_update_info(*info); !st) {
                 call.reply->error(args.invalid("info", st.error()));
                 return;
               }
               json::Value copy = *info;
               auto r = a.services.updater->download_and_install_update(copy);
               if (r) call.reply->ok("null");
               else call.reply->error(r.error());
             },
             [](Invocation& c, const std::string& what) { c.reply->error("安装更新任务异常: " + what); });
       }},
      {"set_update_banner_open",
       [](App& app, Invocation& call) {
         Args args(call);
         ARG(open, args.boolean("open"));
         app.state->update_banner_open->store(open);
         app.services.pet->pet_changed();
         call.reply->ok("null");
       }},
      {"open_release_page",
       [](App& app, Invocation& call) {
         Args args(call);
         ARG(url, args.string("url"));
         app.services.updater->shell_open(url);
         call.reply->ok("null");
       }},
      {"is_win7_ulw_mode",
       [](App& app, Invocation& call) { call.reply->ok(json_bool(app.services.pet->win7_layered_mode())); }},
      {"win7_present_frame",
       [](App& app, Invocation& call) {
         if (app.services.pet->present_layered_frame(call.raw, call.is_raw, call.headers)) call.reply->ok("null");
         else call.reply->error("the layered window cannot take this frame");
       }},
      {"win7_sync_overlay",
       [](App& app, Invocation& call) {
         Args args(call);
         ARG(rects, args.ints("rects"));
         ARG(focus, args.boolean("focusMenu"));
         app.services.pet->sync_layered_overlay(rects, focus);
         call.reply->ok("null");
       }},
  };
  return t;
}

#undef ARG

}  // namespace

Result<TailPickerBounds> read_tail_picker_bounds(const json::Value& v) {
  TailPickerBounds b;
  if (v.is_array()) {
    if (v.size() < 3)
      return make_error("invalid length " + std::to_string(v.size()) +
                        ", expected struct TailPickerBounds with 3 elements");
    if (v.size() > 3)
      return make_error("invalid length " + std::to_string(v.size()) + ", expected fewer elements in array");
    Rect4* dest[3] = {&b.toolbar, &b.keyboard, &b.closeButton};
    for (std::size_t i = 0; i < 3; ++i) {
      auto r = read_rect(v[i]);
      if (!r) return make_error(r.error());
      *dest[i] = *r;
    }
    return b;
  }
  if (!v.is_object()) return make_error(json::type_error(v, "struct TailPickerBounds"));
  const char* names[3] = {"toolbar", "keyboard", "closeButton"};
  Rect4* dest[3] = {&b.toolbar, &b.keyboard, &b.closeButton};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!v.contains(names[i])) continue;
    auto r = read_rect(v[names[i]]);
    if (!r) return make_error(r.error());
    *dest[i] = *r;
  }
  for (const char* n : names)
    if (!v.contains(n)) return make_error(std::string("missing field `") + n + "`");
  return b;
}

bool invoke_handler(App& app, platform::Invocation& call) {
  const auto& t = table();
  auto it = t.find(call.name);
  if (it == t.end()) return false;
  it->second(app, call);
  return true;
}

}  // namespace mewrix::app
