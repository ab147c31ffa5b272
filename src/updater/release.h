#pragma once
// The release check's decisions, free of the network: versions, the install kind
// of this copy, the asset it would install, the digest and the notes summary.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/records.h"

namespace mewrix::updater {

// major.minor.patch of a version text: white space and leading "v"/"V" dropped,
// cut at the first "-", pieces read as decimal (a leading "+" allowed); a piece
// that is missing or does not read counts as 0.
std::array<std::uint64_t, 3> parse_version(std::string_view text);

// The tag as `latestVersion` shows it: trimmed, every leading "v"/"V" removed.
std::string latest_version_of(std::string_view tag);

// Whether `latest` is a release above `current`. A pre-release ("5.2.0-beta") is
// never offered: its number alone would rank it with, or above, the release it
// precedes.
bool is_newer_release(std::string_view latest, std::string_view current);

// The release notes in short: the first three lines that are neither blank nor
// headings, joined by one space, cut to 180 characters (whole characters).
std::string summarize_notes(const std::optional<std::string>& body);

// "sha256:<64 hex digits>" as 64 lower-case digits; none when malformed.
std::optional<std::string> normalize_digest(const std::optional<std::string>& digest);

// "linux-portable" when the executable is a file in a folder this user may write
// (the executable carries its pages, so one file replaces it); "linux-package"
// otherwise: installed by a package manager, or its path cannot be told.
std::string install_kind_of(const std::filesystem::path& exe);

// The asset this copy would install, or none: for a portable copy the file
// "…-linux-<arch>" (the plain one before a "108key" variant); a package
// installation takes none.
const GhAsset* choose_asset(const std::vector<GhAsset>& assets, std::string_view kind, std::string_view arch);

// The processor name used in asset names ("x86_64", "aarch64").
std::string machine_architecture();

// The record of a check.
UpdateInfo build_update_info(const GhRelease& release, std::string_view current_version, std::string_view kind,
                             std::string_view arch, std::string_view fallback_release_page);

}  // namespace mewrix::updater
