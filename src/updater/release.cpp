#include "updater/release.h"

#include <sys/utsname.h>
#include <unistd.h>

#include "util/utf8.h"

namespace mewrix::updater {

namespace {

std::string_view strip_v(std::string_view s) {
  while (!s.empty() && (s.front() == 'v' || s.front() == 'V')) s.remove_prefix(1);
  return s;
}

std::uint64_t piece_value(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return 0;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return 0;
    v = v * 10 + d;
  }
  return v;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool is_hex_lower(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

std::array<std::uint64_t, 3> parse_version(std::string_view text) {
  std::string_view s = strip_v(utf8::trim(text));
  s = s.substr(0, s.find('-'));
  std::array<std::uint64_t, 3> out{0, 0, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    auto dot = s.find('.');
    out[i] = piece_value(s.substr(0, dot));
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  return out;
}

std::string latest_version_of(std::string_view tag) { return std::string(strip_v(utf8::trim(tag))); }

bool is_newer_release(std::string_view latest, std::string_view current) {
  if (latest_version_of(latest).find('-') != std::string::npos) return false;
  return parse_version(latest) > parse_version(current);
}

std::string summarize_notes(const std::optional<std::string>& body) {
  if (!body) return "";
  std::string joined;
  int taken = 0;
  std::string_view rest = *body;
  while (taken < 3 && !rest.empty()) {
    auto lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = utf8::trim(line);
    if (line.empty() || line.front() == '#') continue;
    if (taken++) joined += ' ';
    joined += line;
  }
  return std::string(utf8::take_chars(joined, 180));
}

std::optional<std::string> normalize_digest(const std::optional<std::string>& digest) {
  if (!digest) return std::nullopt;
  std::string_view s = utf8::trim(*digest);
  if (s.size() >= 7 && s.substr(0, 7) == "sha256:") s = utf8::trim(s.substr(7));
  std::string lower = utf8::ascii_lower(s);
  if (lower.size() != 64 || !is_hex_lower(lower)) return std::nullopt;
  return lower;
}

std::string install_kind_of(const std::filesystem::path& exe) {
  std::string text = exe.string();
  // "(deleted)": the file that runs is gone, so there is nothing to replace.
  if (text.empty() || ends_with(text, " (deleted)") || text.rfind("/usr/", 0) == 0) return kPackageKind;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(exe, ec)) || ec) return kPackageKind;
  std::filesystem::path dir = exe.parent_path();
  if (dir.empty() || ::access(dir.c_str(), W_OK) != 0) return kPackageKind;
  return kPortableKind;
}

const GhAsset* choose_asset(const std::vector<GhAsset>& assets, std::string_view kind, std::string_view arch) {
  if (kind != kPortableKind || arch.empty()) return nullptr;
  const std::string suffix = "-linux-" + std::string(arch);
  for (bool plain_only : {true, false}) {
    for (const GhAsset& a : assets) {
      std::string name = utf8::ascii_lower(a.name);
      if (!ends_with(name, suffix)) continue;
      if (plain_only && name.find("108key") != std::string::npos) continue;
      return &a;
    }
  }
  return nullptr;
}

std::string machine_architecture() {
  struct utsname u {};
  if (::uname(&u) != 0) return "";
  return u.machine;
}

UpdateInfo build_update_info(const GhRelease& release, std::string_view current_version, std::string_view kind,
                             std::string_view arch, std::string_view fallback_release_page) {
  UpdateInfo i;
  i.currentVersion = std::string(current_version);
  i.latestVersion = latest_version_of(release.tag_name);
  i.hasUpdate = is_newer_release(i.latestVersion, current_version);
  i.releaseUrl = release.html_url ? *release.html_url : std::string(fallback_release_page);
  if (const GhAsset* a = choose_asset(release.assets, kind, arch)) {
    i.assetName = a->name;
    i.downloadUrl = a->browser_download_url;
    i.assetSha256 = normalize_digest(a->digest);
    i.assetSize = a->size;
  }
  i.installKind = std::string(kind);
  i.notesSummary = summarize_notes(release.body);
  return i;
}

}  // namespace mewrix::updater
