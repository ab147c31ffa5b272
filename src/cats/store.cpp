#include "cats/store.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "cats/builtin.h"
#include "cats/validation.h"
#include "platform/system.h"
#include "state/paths.h"
#include "state/settings.h"
#include "util/fs.h"

namespace mewrix::cats {

namespace stdfs = std::filesystem;

namespace {

// Temporary-name counter of cats.json alone.
std::atomic<std::uint64_t> g_write_counter{0};

struct Stored {
  std::vector<CatSkinConfig> cats;
  // The file exists but could not be read or parsed: keep it before replacing it.
  bool broken = false;
  std::string problem;  // why
};

std::mutex g_told_mu;
// The damaged file last said on the standard error stream (its stamp): the
// catalogue is read on every call, the file is said once.
std::optional<std::optional<platform::FileStamp>> g_told;
std::optional<std::string> g_notice;

void keep_notice(std::string_view problem, std::string_view outcome) {
  std::lock_guard<std::mutex> g(g_told_mu);
  g_notice = state::unreadable_file_notice("cats.json", problem, outcome);
}

void tell_unreadable(const stdfs::path& path, Stored& out, std::string problem) {
  out.broken = true;
  out.problem = std::move(problem);
  auto stamp = platform::file_stamp(path);
  {
    std::lock_guard<std::mutex> g(g_told_mu);
    if (g_told && *g_told == stamp) return;
    g_told = stamp;
  }
  std::fprintf(stderr, "[mewrix] cats: %s cannot be read (%s); its custom pets are left out until it is mended\n",
               path.string().c_str(), out.problem.c_str());
  keep_notice(out.problem, "自定义猫咪未载入");
}

Stored read_stored(const stdfs::path& path) {
  Stored out;
  auto bytes = fs::read_file(path);
  if (!bytes) {
    std::error_code ec;
    if (stdfs::exists(path, ec)) tell_unreadable(path, out, bytes.error());
    return out;
  }
  auto cats = parse_cat_list(*bytes);
  if (!cats) {
    tell_unreadable(path, out, cats.error());
    return out;
  }
  out.cats = std::move(*cats);
  for (auto& c : out.cats) {
    c.id = normalize_cat_id(c.id);
    c.builtin = false;
  }
  return out;
}

// Hands the reader of `current` what could not be read.
void pass_on(const Stored& current, std::optional<Unreadable>* unreadable) {
  if (unreadable && current.broken) *unreadable = Unreadable{current.problem, std::nullopt};
}

// Writes over the file; the caller holds the file lock and read `current` under it.
Status write_over(const Stored& current, const std::vector<CatSkinConfig>& cats,
                  std::optional<Unreadable>* unreadable) {
  stdfs::path path = cats_file_path();
  pass_on(current, unreadable);
  if (current.broken) {
    auto aside = fs::move_aside_broken(path);
    if (!aside) return make_error(aside.error());
    const std::string kept = aside->string();
    std::fprintf(stderr, "[mewrix] cats: %s cannot be read (%s); kept aside as %s\n", path.string().c_str(),
                 current.problem.c_str(), kept.c_str());
    keep_notice(current.problem, state::kept_aside_outcome(kept));
    if (unreadable) (*unreadable)->kept_aside = kept;
  }
  return fs::write_file_atomic(path, write_cat_list_pretty(cats), g_write_counter);
}

}  // namespace

stdfs::path cats_file_path() { return state::app_data_dir() / "cats.json"; }

std::optional<std::string> take_cats_notice() {
  std::lock_guard<std::mutex> g(g_told_mu);
  std::optional<std::string> out;
  out.swap(g_notice);
  return out;
}

std::vector<CatSkinConfig> load_custom_cats() { return read_stored(cats_file_path()).cats; }

Status write_custom_cats(const std::vector<CatSkinConfig>& cats) {
  stdfs::path path = cats_file_path();
  fs::FileLock lock(path);
  return write_over(read_stored(path), cats, nullptr);
}

std::vector<CatSkinConfig> list_all_cats(std::optional<Unreadable>* unreadable) {
  std::vector<CatSkinConfig> all = builtin_cats();
  Stored current = read_stored(cats_file_path());
  pass_on(current, unreadable);
  for (auto& stored : current.cats) {
    auto it = std::find_if(all.begin(), all.end(), [&](const CatSkinConfig& c) { return c.id == stored.id; });
    stored.builtin = false;
    if (it != all.end()) *it = std::move(stored);
    else all.push_back(std::move(stored));
  }
  return all;
}

Status upsert_custom_cat(const CatSkinConfig& normalized, std::optional<Unreadable>* unreadable) {
  stdfs::path path = cats_file_path();
  fs::FileLock lock(path);
  Stored current = read_stored(path);
  std::vector<CatSkinConfig> cats = current.cats;
  auto it = std::find_if(cats.begin(), cats.end(), [&](const CatSkinConfig& c) { return c.id == normalized.id; });
  if (it != cats.end()) *it = normalized;
  else cats.push_back(normalized);
  return write_over(current, cats, unreadable);
}

Result<bool> delete_custom_cat(std::string_view id, std::optional<Unreadable>* unreadable) {
  std::string key = normalize_cat_id(id);
  stdfs::path path = cats_file_path();
  fs::FileLock lock(path);
  Stored current = read_stored(path);
  std::vector<CatSkinConfig> rest;
  for (const auto& c : current.cats)
    if (c.id != key) rest.push_back(c);
  pass_on(current, unreadable);
  if (rest.size() == current.cats.size()) return false;
  Status st = write_over(current, rest, unreadable);
  if (!st) return make_error(st.error());
  return true;
}

Result<CatSkinConfig> patch_custom_cat(std::string_view id, const json::Value& patch,
                                       std::optional<Unreadable>* unreadable) {
  std::string key = normalize_cat_id(id);
  if (!patch.is_object()) return make_error("Invalid patch field: " + json::type_error(patch, "a map"));
  // One lock over read, merge and upsert, so a concurrent change is never undone.
  fs::FileLock lock(cats_file_path());
  std::vector<CatSkinConfig> all = list_all_cats(unreadable);
  auto it = std::find_if(all.begin(), all.end(), [&](const CatSkinConfig& c) { return c.id == key; });
  if (it == all.end()) return make_error("Cat '" + key + "' not found. Use upsert_cat to create a new cat.");
  json::Value merged = cat_to_json_value(*it);
  if (!merged.is_object()) return make_error("Internal serialization error");
  for (const auto& [k, v] : patch.items()) {
    if (k == "builtin" || k == "id") continue;
    merged[k] = v;
  }
  auto cat = cat_from_json_value(merged);
  if (!cat) return make_error("Invalid patch field: " + cat.error());
  return save_custom_cat(*cat, unreadable);
}

std::vector<std::string> collect_cat_ids(const std::vector<CatSkinConfig>& cats) {
  std::vector<std::string> ids;
  ids.reserve(cats.size());
  for (const auto& c : cats) ids.push_back(c.id);
  return ids;
}

Status emit_cats(platform::Shell& shell) { return shell.emit("mewrix-cats", write_cat_list_json(list_all_cats())); }

}  // namespace mewrix::cats
