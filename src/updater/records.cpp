#include "updater/records.h"

namespace mewrix::updater {

namespace {

std::string invalid_type(const json::Value& v, const char* expected) {
  return "invalid type: " + json::describe(v) + ", expected " + expected;
}

Result<std::string> text_of(const json::Value& v) {
  if (!v.is_string()) return make_error(invalid_type(v, "a string"));
  return v.get<std::string>();
}

Result<std::optional<std::string>> optional_text_of(const json::Value& v) {
  if (v.is_null()) return std::optional<std::string>{};
  auto t = text_of(v);
  if (!t) return make_error(t.error());
  return std::optional<std::string>{std::move(*t)};
}

Result<std::uint64_t> u64_of(const json::Value& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) return make_error("invalid value: " + json::describe(v) + ", expected u64");
  return make_error(invalid_type(v, "u64"));
}

Result<std::optional<std::uint64_t>> optional_u64_of(const json::Value& v) {
  if (v.is_null()) return std::optional<std::uint64_t>{};
  auto n = u64_of(v);
  if (!n) return make_error(n.error());
  return std::optional<std::uint64_t>{*n};
}

Result<bool> bool_of(const json::Value& v) {
  if (!v.is_boolean()) return make_error(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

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
      if (v_.size() > count_) return "invalid length " + std::to_string(v_.size()) + ", expected fewer elements in array";
      return std::nullopt;
    }
    if (!v_.is_object()) return invalid_type(v_, ("struct " + std::string(record_)).c_str());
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

#define READ_OR_FAIL(dest, expr) \
  do {                           \
    auto r_ = (expr);            \
    if (!r_) return make_error(r_.error()); \
    dest = std::move(*r_);       \
  } while (0)

Result<GhAsset> read_asset(const json::Value& v) {
  Fields f(v, "GhAsset", 4, 4);
  if (auto e = f.shape_error()) return make_error(*e);
  GhAsset a;
  const json::Value* name = f.at("name", 0);
  if (!name) return make_error(missing("name"));
  READ_OR_FAIL(a.name, text_of(*name));
  const json::Value* url = f.at("browser_download_url", 1);
  if (!url) return make_error(missing("browser_download_url"));
  READ_OR_FAIL(a.browser_download_url, text_of(*url));
  if (const json::Value* size = f.at("size", 2)) READ_OR_FAIL(a.size, optional_u64_of(*size));
  if (const json::Value* digest = f.at("digest", 3)) READ_OR_FAIL(a.digest, optional_text_of(*digest));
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
  READ_OR_FAIL(r.tag_name, text_of(*tag));
  if (const json::Value* html = f.at("html_url", 1)) READ_OR_FAIL(r.html_url, optional_text_of(*html));
  if (const json::Value* body = f.at("body", 2)) READ_OR_FAIL(r.body, optional_text_of(*body));
  if (const json::Value* assets = f.at("assets", 3)) {
    if (!assets->is_array()) return make_error(invalid_type(*assets, "a sequence"));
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
  READ_OR_FAIL(i.currentVersion, text_of(*m));
  READ_OR_FAIL(m, required("latestVersion", 1));
  READ_OR_FAIL(i.latestVersion, text_of(*m));
  READ_OR_FAIL(m, required("hasUpdate", 2));
  READ_OR_FAIL(i.hasUpdate, bool_of(*m));
  READ_OR_FAIL(m, required("releaseUrl", 3));
  READ_OR_FAIL(i.releaseUrl, text_of(*m));
  if ((m = f.at("assetName", 4))) READ_OR_FAIL(i.assetName, optional_text_of(*m));
  if ((m = f.at("downloadUrl", 5))) READ_OR_FAIL(i.downloadUrl, optional_text_of(*m));
  if ((m = f.at("assetSha256", 6))) READ_OR_FAIL(i.assetSha256, optional_text_of(*m));
  if ((m = f.at("assetSize", 7))) READ_OR_FAIL(i.assetSize, optional_u64_of(*m));
  READ_OR_FAIL(m, required("installKind", 8));
  READ_OR_FAIL(i.installKind, text_of(*m));
  READ_OR_FAIL(m, required("notesSummary", 9));
  READ_OR_FAIL(i.notesSummary, text_of(*m));
  return i;
}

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
