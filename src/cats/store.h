#pragma once
// The pet catalogue and the custom-pet store cats.json.
//
// The catalogue is rebuilt on every call from the built-in pets and the file, so a
// change made by another process (the windowless MCP mode writes the same file)
// shows at the next call. Every change is a read-modify-write under one lock on
// cats.json (a mutex in the process and flock across processes), so two writers
// never lose each other's update. A file that exists but does not load reads as
// no custom pets and is moved aside (cats.json.broken-<unix time>) before the
// first write over it. Such a file is said once on the standard error stream
// (and again, with where it went, when it is moved aside), and the pet is told
// through take_cats_notice.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cats/cat_record.h"
#include "platform/shell.h"
#include "util/json.h"
#include "util/result.h"

namespace mewrix::cats {

// <app data folder>/cats.json
std::filesystem::path cats_file_path();

// A cats.json that exists but cannot be read: why, and where a write kept it
// aside (none while it stays in place). The calls below that read the file fill
// one in when given somewhere to put it.
struct Unreadable {
  std::string problem;
  std::optional<std::string> kept_aside;
};

// The pet's message about the last damaged cats.json this process found or kept
// aside, once: none when there was none or it has been taken.
std::optional<std::string> take_cats_notice();

// The stored custom pets with normalised ids and builtin false. Never fails: a
// missing, unreadable or unparsable file gives the empty list.
std::vector<CatSkinConfig> load_custom_cats();

// Replaces cats.json with `cats` (file form), via a temporary sibling
// cats.json.<pid>.<n>.tmp. Error text of the failing step; the file keeps its
// previous content then.
Status write_custom_cats(const std::vector<CatSkinConfig>& cats);

// Built-ins first in their order (a stored record with a built-in's id takes its
// place), then the other stored records in file order.
std::vector<CatSkinConfig> list_all_cats(std::optional<Unreadable>* unreadable = nullptr);

// True when stored records with that (normalised) id were removed, false when
// none matched (the file is not touched), or the write's error text.
Result<bool> delete_custom_cat(std::string_view id, std::optional<Unreadable>* unreadable = nullptr);

// Merges the members of `patch` (except "id" and "builtin") into the catalogue
// entry with that id and stores the result through save_custom_cat.
Result<CatSkinConfig> patch_custom_cat(std::string_view id, const json::Value& patch,
                                       std::optional<Unreadable>* unreadable = nullptr);

// The ids of a list in list order.
std::vector<std::string> collect_cat_ids(const std::vector<CatSkinConfig>& cats);

// Broadcasts the whole catalogue (compact list form) as "mewrix-cats".
Status emit_cats(platform::Shell& shell);

// The write step of save_custom_cat: replaces the first stored record with the
// same id in place, or appends. Takes an already normalised record; callers use
// save_custom_cat.
Status upsert_custom_cat(const CatSkinConfig& normalized, std::optional<Unreadable>* unreadable = nullptr);

}  // namespace mewrix::cats
