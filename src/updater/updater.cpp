#include "updater/updater.h"

#include <cstdio>
#include <cstdlib>

#include "util/thread.h"

#include "platform/system.h"
#include "updater/fetch.h"
#include "updater/release.h"

namespace mewrix::updater {

namespace {

constexpr std::int64_t kFirstPollDelayMs = 8'000;
constexpr std::int64_t kPollPeriodMs = 21'600'000;

ReleaseSources sources_on(const std::string& origin) {
  ReleaseSources s = official_release_sources();
  s.mirror_url = origin + "/mewrix/releases/latest.json";
  s.api_url = origin + "/repos/mewrix/mewrix/releases/latest";
  return s;
}

}  // namespace

ReleaseSources official_release_sources() {
  // The mirror is the project's own pages site under the same account as the code
  // host, so both sources answer to one owner.
  ReleaseSources s;
  s.mirror_url = "https://mewrix.github.io/mewrix/releases/latest.json";
  s.api_url = "https://api.github.com/repos/mewrix/mewrix/releases/latest";
  s.release_page = "https://github.com/mewrix/mewrix/releases/latest";
  return s;
}

std::optional<ReleaseSources> loopback_release_sources(std::string_view origin, const std::string& ca_file) {
  for (std::string_view host : {"https://127.0.0.1:", "https://localhost:"}) {
    if (origin.substr(0, host.size()) != host || !platform::is_port_text(origin.substr(host.size()))) continue;
    ReleaseSources s = sources_on(std::string(origin));
    if (!ca_file.empty()) s.trust = platform::HttpsTrust{std::string(origin), ca_file};
    return s;
  }
  return std::nullopt;
}

ReleaseSources release_sources_for_run() {
  const char* origin = std::getenv("MEWRIX_UPDATE_ORIGIN");
  if (!origin || !*origin) return official_release_sources();
  const char* ca = std::getenv("MEWRIX_UPDATE_CA");
  auto s = loopback_release_sources(origin, ca ? ca : "");
  if (!s) {
    std::fprintf(stderr,
                 "mewrix: MEWRIX_UPDATE_ORIGIN ignored: only https://127.0.0.1:<port> or https://localhost:<port>\n");
    return official_release_sources();
  }
  std::fprintf(stderr, "mewrix: release checks use %s\n", origin);
  return *s;
}

std::filesystem::path default_download_dir() { return platform::user_cache_dir() / "mewrix-cat-pet" / "updates"; }

ReleaseUpdater::ReleaseUpdater(UpdaterConfig config) : c_(std::move(config)) {
  if (!c_.start_thread)
    c_.start_thread = [](std::function<void()> fn) { util::start_detached("update-handover", std::move(fn)); };
}

void ReleaseUpdater::emit(std::string_view stage, std::string_view message, const UpdateInfo* info) {
  emit_update_status(*c_.shell, stage, message, info);
}

Status ReleaseUpdater::read_update_info(const json::Value& info) {
  auto r = updater::read_update_info(info);
  if (!r) return make_error(r.error());
  return {};
}

Result<std::string> ReleaseUpdater::fetch_release_text() {
  std::string agent = user_agent_for(c_.current_version);
  DocumentRequest mirror{c_.sources.mirror_url, "Accept: application/json", agent, c_.timeouts.mirror_ms,
                         c_.sources.trust};
  // The mirror's failures never show: the code host is asked instead.
  if (auto text = fetch_document(*c_.https, mirror); text && parse_gh_release(*text)) return text;
  DocumentRequest api{c_.sources.api_url, "Accept: application/vnd.github+json", agent, c_.timeouts.api_ms,
                      c_.sources.trust};
  return fetch_document(*c_.https, api);
}

Result<UpdateInfo> ReleaseUpdater::check() {
  auto text = fetch_release_text();
  if (!text) return make_error(text.error());
  auto release = parse_gh_release(*text);
  if (!release) return make_error("解析最新版本信息失败: " + release.error());
  UpdateInfo info =
      build_update_info(*release, c_.current_version, install_kind_of(c_.exe), c_.arch, c_.sources.release_page);
  {
    std::lock_guard<std::mutex> g(cache_mu_);
    cache_ = info;
  }
  return info;
}

std::optional<UpdateInfo> ReleaseUpdater::cached() {
  std::lock_guard<std::mutex> g(cache_mu_);
  return cache_;
}

Result<std::string> ReleaseUpdater::check_latest_release() {
  auto r = check();
  if (!r) return make_error(r.error());
  return serialize_update_info(*r);
}

std::optional<std::string> ReleaseUpdater::cached_update_info() {
  auto c = cached();
  if (!c) return std::nullopt;
  return serialize_update_info(*c);
}

Status ReleaseUpdater::download_and_install_update(const json::Value& info) {
  // The page's record only has to be one; it names nothing that is used.
  if (auto page = updater::read_update_info(info); !page) return make_error(page.error());
  auto record = cached();
  if (!record) return make_error("请先检查更新");
  bool idle = false;
  if (!installing_.compare_exchange_strong(idle, true)) return make_error("已有更新正在安装");
  Status st = install(*record);
  // After a hand-over this copy is ending: no second installation may start.
  if (!st || !handed_over_) installing_.store(false);
  return st;
}

void ReleaseUpdater::shell_open(const std::string& address) { (void)c_.opener->open(address); }

void ReleaseUpdater::run_update_poll() {
  c_.clock->sleep_ms(kFirstPollDelayMs);
  for (;;) {
    if (auto r = check(); r && r->hasUpdate) emit(stage::kAvailable, "发现新版本 v" + r->latestVersion, &*r);
    c_.clock->sleep_ms(kPollPeriodMs);
  }
}

void ReleaseUpdater::announce_tray_check(const std::string& language) {
  emit(stage::kChecking, c_.localized(language, "toast.checking", ""), nullptr);
}

void ReleaseUpdater::run_update_check_toast(const std::string& language) {
  auto r = check();
  if (!r) {
    emit(stage::kError, r.error(), nullptr);
    return;
  }
  if (r->hasUpdate) emit(stage::kAvailable, c_.localized(language, "toast.available", r->latestVersion), &*r);
  else emit(stage::kUpToDate, c_.localized(language, "toast.up_to_date", r->currentVersion), &*r);
}

void ReleaseUpdater::close_after_hand_over() {
  if (c_.hand_over) c_.hand_over();
  platform::Shell* shell = c_.shell;
  platform::Clock* clock = c_.clock;
  // The command's reply still reaches the page before the program ends.
  c_.start_thread([shell, clock] {
    clock->sleep_ms(80);
    shell->exit(0);
  });
}

}  // namespace mewrix::updater
