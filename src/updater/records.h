#pragma once
// The updater's records: the release description as the release sources deliver
// it, the result of a release check (cached, answered to the pages, sent with
// status events), and the status event itself.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"
#include "util/json.h"
#include "util/result.h"

namespace mewrix::updater {

struct GhAsset {
  std::string name;
  std::string browser_download_url;
  std::optional<std::uint64_t> size;
  std::optional<std::string> digest;
};

struct GhRelease {
  std::string tag_name;
  std::optional<std::string> html_url;
  std::optional<std::string> body;
  std::vector<GhAsset> assets;
};

// Reads a release description (an object, or an array by field position). Fails
// on a missing required member, a member given twice, a wrong type (a negative or
// fractional size, null assets) and on trailing text. Other members are skipped.
Result<GhRelease> parse_gh_release(std::string_view text);

// The words of `installKind` on Linux.
inline constexpr const char* kPortableKind = "linux-portable";
inline constexpr const char* kPackageKind = "linux-package";

struct UpdateInfo {
  std::string currentVersion;
  std::string latestVersion;
  bool hasUpdate = false;
  std::string releaseUrl;
  std::optional<std::string> assetName;
  std::optional<std::string> downloadUrl;
  std::optional<std::string> assetSha256;
  std::optional<std::uint64_t> assetSize;
  std::string installKind;
  std::string notesSummary;
  bool operator==(const UpdateInfo&) const = default;
};

// The record as a compact JSON object: all ten keys in declaration order, absent
// optional fields as null.
json::Ordered update_info_json(const UpdateInfo& info);
std::string serialize_update_info(const UpdateInfo& info);

// Reads a record as a page hands it back (an object, or an array of the ten
// values); the reason in the wording of the command argument errors when it is
// not one.
Result<UpdateInfo> read_update_info(const json::Value& v);

// The page event of update progress and its stage words.
inline constexpr const char* kUpdateStatusEvent = "mewrix-update-status";
namespace stage {
inline constexpr const char* kChecking = "checking";
inline constexpr const char* kAvailable = "available";
inline constexpr const char* kUpToDate = "up_to_date";
inline constexpr const char* kDownloading = "downloading";
inline constexpr const char* kInstalling = "installing";
inline constexpr const char* kError = "error";
}  // namespace stage

// {"stage":…,"message":…,"info":record or null}
std::string serialize_update_status(std::string_view stage, std::string_view message, const UpdateInfo* info);
// Sends one status to every page; a failure to send is dropped.
void emit_update_status(platform::Shell& shell, std::string_view stage, std::string_view message,
                        const UpdateInfo* info);

}  // namespace mewrix::updater
