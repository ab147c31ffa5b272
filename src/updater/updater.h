#pragma once
// The updater on Linux.
//
// How it works, and why:
// - Sources. The release description comes from the release mirror first and from
//   the code host's latest-release endpoint when the mirror fails; both addresses
//   and the release page are kept in official_release_sources() and nowhere else.
//   A test can point the program at a loopback HTTPS server (MEWRIX_UPDATE_ORIGIN,
//   MEWRIX_UPDATE_CA); only https://127.0.0.1:<port> and https://localhost:<port>
//   are accepted, and the extra certificate authority is trusted for that origin
//   alone, so the switch cannot make any remote server trusted.
// - Requests. HTTPS only, redirects included (at most 10), TLS 1.2 or newer
//   verified against the system's authorities, the environment's proxy; time-outs
//   on connecting, on every wait for data and on the whole transfer.
// - Install kinds. "linux-portable": the executable (which carries its pages) is a
//   file in a folder the user may write, and the release's
//   "Mewrix-<version>-linux-<arch>" file replaces it. "linux-package": installed
//   by a package manager (or its path cannot be told); nothing is downloaded and
//   the release page is offered. No installer program exists here: nothing
//   downloaded is ever run except the verified replacement executable.
// - Verification. Only a release whose asset has a SHA-256 digest and a size is
//   installed (any other is offered as its release page). The download is refused
//   as soon as it exceeds the size, must match size and digest, and is hashed again
//   as it is copied beside the executable. Pre-releases are never offered.
// - Trust. Only the cached result of this program's own last check is installed,
//   whatever record a page sends back, and one installation runs at a time.
// - Files. Downloads go to $XDG_CACHE_HOME/mewrix-cat-pet/updates (mode 0700,
//   owner checked), each into a file of its own created exclusively without
//   following links (mode 0600), removed when the installation ends either way.
//   The replacement is staged in the executable's folder, made executable and
//   synced; the old file stays as "<exe>.old" (the one name --cleanup-old-exe
//   removes) and the new one is renamed over the executable in one step, so the
//   path never names a partial file. A failed start puts the old file back.
// - Hand-over. The new copy is started outside this process's tree (its own
//   session, not ended with this program) with --wait-pid <pid> --cleanup-old-exe
//   <exe>.old; this copy pauses the input hooks, runs the exit clean-up and ends
//   80 ms later; the new copy waits for it, removes the old file and takes over.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/https.h"
#include "platform/processes.h"
#include "platform/shell.h"
#include "platform/shell_open.h"
#include "updater/records.h"
#include "updater/service.h"

namespace mewrix::updater {

struct ReleaseSources {
  std::string mirror_url;
  std::string api_url;
  std::string release_page;  // when a release names no page of its own
  std::optional<platform::HttpsTrust> trust;
};

// The program's own release sources.
ReleaseSources official_release_sources();

// The sources on a loopback test origin ("https://127.0.0.1:<port>" or
// "https://localhost:<port>", nothing more), trusting `ca_file` (when not empty)
// for that origin only; none for any other origin.
std::optional<ReleaseSources> loopback_release_sources(std::string_view origin, const std::string& ca_file);

// The sources of this run: the loopback ones when MEWRIX_UPDATE_ORIGIN names an
// accepted origin (said once on the standard error stream), else the official ones.
ReleaseSources release_sources_for_run();

// The download folder: $XDG_CACHE_HOME/mewrix-cat-pet/updates.
std::filesystem::path default_download_dir();

struct UpdateTimeouts {
  std::int64_t mirror_ms = 8'000;
  std::int64_t api_ms = 20'000;
  std::int64_t download_wait_ms = 180'000;     // each wait for data
  std::int64_t download_total_ms = 1'800'000;  // the whole package
};

struct UpdaterConfig {
  platform::Shell* shell = nullptr;
  platform::Https* https = nullptr;
  platform::ShellOpen* opener = nullptr;
  platform::Processes* processes = nullptr;
  platform::Clock* clock = nullptr;
  std::string current_version;
  ReleaseSources sources;
  UpdateTimeouts timeouts;
  std::uint32_t pid = 0;
  std::filesystem::path exe;  // the running executable; empty when unknown
  std::filesystem::path download_dir;
  std::string arch;  // machine_architecture()
  // Before this copy ends for the new one: pause the input hooks, run the exit
  // clean-up.
  std::function<void()> hand_over;
  // The locale text `key` of the language setting with "{ver}" filled in.
  std::function<std::string(const std::string& language, const std::string& key, const std::string& version)> localized;
  // Starts the closing thread; a detached thread when unset.
  std::function<void(std::function<void()>)> start_thread;
  // The file-system calls the installation leans on, replaceable so tests can
  // play a file system without hard links (FAT, exFAT, some network and FUSE
  // ones) or with little room: link() as the system has it (0, or -1 with
  // errno), and the bytes free in a folder (none when unknown).
  std::function<int(const char* from, const char* to)> link_file;
  std::function<std::optional<std::uint64_t>(const std::filesystem::path& dir)> free_bytes;
};

// No real build comes near this size; a release declaring more is refused
// before anything is downloaded.
inline constexpr std::uint64_t kAssetSizeCeiling = 1ull << 30;

class ReleaseUpdater : public Updater {
 public:
  explicit ReleaseUpdater(UpdaterConfig config);

  Status read_update_info(const json::Value& info) override;
  Result<std::string> check_latest_release() override;
  Status download_and_install_update(const json::Value& info) override;
  std::optional<std::string> cached_update_info() override;
  void shell_open(const std::string& address) override;
  void run_update_poll() override;
  void announce_tray_check(const std::string& language) override;
  void run_update_check_toast(const std::string& language) override;

  // The release check as a record; a success replaces the cache.
  Result<UpdateInfo> check();
  std::optional<UpdateInfo> cached();
  // Installs `info` (the cached record).
  Status install(const UpdateInfo& info);

 private:
  Result<std::string> fetch_release_text();
  void emit(std::string_view stage, std::string_view message, const UpdateInfo* info);
  void close_after_hand_over();
  // Whether the folders have room for a download of `size` bytes and its copy
  // beside the executable; the error text when not.
  Status check_room(const std::filesystem::path& download_dir, const std::filesystem::path& exe,
                    std::uint64_t size) const;

  UpdaterConfig c_;
  std::mutex cache_mu_;
  std::optional<UpdateInfo> cache_;
  std::atomic<bool> installing_{false};
  std::atomic<bool> handed_over_{false};
  std::atomic<std::uint64_t> download_counter_{0};
};

}  // namespace mewrix::updater
