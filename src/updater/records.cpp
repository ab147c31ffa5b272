#include "updater/records.h"

namespace mewrix::updater {

namespace {

// One record read member by member (object) or by position (array), with the
// reader's wording for what is missing or of the wrong type.
class Fields {
 public:
  Fields(const json::Value& v, const char* record, std::size_t count, std::size_t required_positions)
      : v_(v), record_(record), count_(count), required_(required_positions) {}

  // The error for a value that is neither form, or an array of the wrong length.
  std::optional<std::string> shape_error() const {
    if (v_.is_array()) {
      if (v_.size() < required_)
        return "invalid length " + std::to_string(v_.size()) + ", expected struct " + record_ + " with " +
               std::to_string(count_) + " elements";
      if (v_.size() > count_)
        return "invalid length " + std::to_string(v_.size()) + ", expected fewer elements in array";
      return std::nullopt;
    }
    if (!v_.is_object()) return json::type_error(v_, "struct " + std::string(record_));
    return std::nullopt;
  }

  // The member `key` at `position`; null when it is absent.
  const json::Value* at(const char* key, std::size_t position) const {
    if (v_.is_array()) return position < v_.size() ? &v_[position] : nullptr;
    auto it = v_.find(key);
    return it == v_.end() ? nullptr : &*it;
  }

 private:
  const json::Value& v_;
  const char* record_;
  std::size_t count_;
  std::size_t required_;
};

std::string missing(const char* key) { return std::string("missing field `") + key + "`"; }

#define READ_OR_FAIL(dest, expr)            \
  do {                                      \
    auto r_ = (expr);                       \
    if (!r_) return make_error(r_.error()); \
    dest = std::move(*r_);                  \
  } while (0)

// Reads a member into `dest` by dest's type.
#define READ_INTO(dest, member) READ_OR_FAIL(dest, json::read<decltype(dest)>(member))

Result<GhAsset> read_asset(const json::Value& v) {
  Fields f(v, "GhAsset", 4, 4);
  if (auto e = f.shape_error()) return make_error(*e);
  GhAsset a;
  const json::Value* name = f.at("name", 0);
  if (!name) return make_error(missing("name"));
  READ_INTO(a.name, *name);
  const json::Value* url = f.at("browser_download_url", 1);
  if (!url) return make_error(missing("browser_download_url"));
  READ_INTO(a.browser_download_url, *url);
  if (const json::Value* size = f.at("size", 2)) READ_INTO(a.size, *size);
  if (const json::Value* digest = f.at("digest", 3)) READ_INTO(a.digest, *digest);
  return a;
}

}  // namespace

Result<GhRelease> parse_gh_release(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return make_error(parsed.error());
  const json::Value& v = *parsed;
  Fields f(v, "GhRelease", 4, 3);
  if (auto e = f.shape_error()) return make_error(*e);
  GhRelease r;
  const json::Value* tag = f.at("tag_name", 0);
  if (!tag) return make_error(missing("tag_name"));
  READ_INTO(r.tag_name, *tag);
  if (const json::Value* html = f.at("html_url", 1)) READ_INTO(r.html_url, *html);
  if (const json::Value* body = f.at("body", 2)) READ_INTO(r.body, *body);
  if (const json::Value* assets = f.at("assets", 3)) {
    if (!assets->is_array()) return make_error(json::type_error(*assets, "a sequence"));
    for (const auto& e : *assets) {
      auto a = read_asset(e);
      if (!a) return make_error(a.error());
      r.assets.push_back(std::move(*a));
    }
  }
  return r;
}

json::Ordered update_info_json(const UpdateInfo& i) {
  auto opt = [](const auto& o) { return o ? json::Ordered(*o) : json::Ordered(nullptr); };
  json::Ordered o = json::Ordered::object();
  o["currentVersion"] = i.currentVersion;
  o["latestVersion"] = i.latestVersion;
  o["hasUpdate"] = i.hasUpdate;
  o["releaseUrl"] = i.releaseUrl;
  o["assetName"] = opt(i.assetName);
  o["downloadUrl"] = opt(i.downloadUrl);
  o["assetSha256"] = opt(i.assetSha256);
  o["assetSize"] = opt(i.assetSize);
  o["installKind"] = i.installKind;
  o["notesSummary"] = i.notesSummary;
  return o;
}

std::string serialize_update_info(const UpdateInfo& info) { return json::dump(update_info_json(info)); }

Result<UpdateInfo> read_update_info(const json::Value& v) {
  Fields f(v, "UpdateInfo", 10, 10);
  if (auto e = f.shape_error()) return make_error(*e);
  UpdateInfo i;
  auto required = [&](const char* key, std::size_t pos) -> Result<const json::Value*> {
    const json::Value* m = f.at(key, pos);
    if (!m) return make_error(missing(key));
    return m;
  };
  const json::Value* m = nullptr;
  READ_OR_FAIL(m, required("currentVersion", 0));
  READ_INTO(i.currentVersion, *m);
  READ_OR_FAIL(m, required("latestVersion", 1));
  READ_INTO(i.latestVersion, *m);
  READ_OR_FAIL(m, required("hasUpdate", 2));
  READ_INTO(i.hasUpdate, *m);
  READ_OR_FAIL(m, required("releaseUrl", 3));
  READ_INTO(i.releaseUrl, *m);
  if ((m = f.at("assetName", 4))) READ_INTO(i.assetName, *m);
  if ((m = f.at("downloadUrl", 5))) READ_INTO(i.downloadUrl, *m);
  if ((m = f.at("assetSha256", 6))) READ_INTO(i.assetSha256, *m);
  if ((m = f.at("assetSize", 7))) READ_INTO(i.assetSize, *m);
  READ_OR_FAIL(m, required("installKind", 8));
  READ_INTO(i.installKind, *m);
  READ_OR_FAIL(m, required("notesSummary", 9));
  READ_INTO(i.notesSummary, *m);
  return i;
}

#undef READ_INTO
#undef READ_OR_FAIL

std::string serialize_update_status(std::string_view stage, std::string_view message, const UpdateInfo* info) {
  json::Ordered o = json::Ordered::object();
  o["stage"] = std::string(stage);
  o["message"] = std::string(message);
  o["info"] = info ? update_info_json(*info) : json::Ordered(nullptr);
  return json::dump(o);
}

void emit_update_status(platform::Shell& shell, std::string_view stage, std::string_view message,
                        const UpdateInfo* info) {
  (void)shell.emit(kUpdateStatusEvent, serialize_update_status(stage, message, info));
}

}  // namespace mewrix::updater
